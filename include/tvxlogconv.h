/* tvxlogconv: turns a communication traffic log, as tvxcomm writes it (the
   processing log or a channel's "ch%d_log.log"), into a message text file
   that the message compiler of tvxcore takes. A library of its own: it uses
   none of the system's libraries. */
#ifndef TVXLOGCONV_H
#define TVXLOGCONV_H

#if defined(__GNUC__)
#define TVXLOGCONV_API __attribute__((visibility("default")))
#else
#define TVXLOGCONV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Failures of tvxlog_to_msg (all below 0). */
#define TVXLOG_ERR_ARG (-1)    /* a path missing or empty, a side other than 0 or 1 */
#define TVXLOG_ERR_SOURCE (-2) /* the log cannot be opened or read */
#define TVXLOG_ERR_EXISTS (-3) /* the output file exists already */
#define TVXLOG_ERR_WRITE (-4)  /* the output cannot be created or written */

/* Reads the traffic log src and writes the message file dst, which must not
   exist: one definition for each distinct message of the log (stream,
   function, direction and body). side tells whose log it is (0 host, 1
   equipment): a message that side sent ("送") or received ("受") is marked
   "E" when the equipment sent it. name_items nonzero gives every item but
   the lists a name made of its type and its position in the message.
   Result: the number of definitions written (0 or more), or one of the
   failures above; on a failure no output file is left behind. */
TVXLOGCONV_API int tvxlog_to_msg(const char *src, const char *dst, int side, int name_items);

#ifdef __cplusplus
}
#endif

#endif
