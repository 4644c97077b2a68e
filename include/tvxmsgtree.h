/* The record a message-structure window receives with WM_MSGTREE_SHOW
   (2053): wParam points to it for the time of the send. The words keep
   their order; pointers travel in pointer-sized words. */
#ifndef TVXMSGTREE_H
#define TVXMSGTREE_H

#include "tvxtypes.h"

struct item_list;

#define MSGTREE_NAME_MAX 21   /* characters of the name the sender passes */

typedef struct msgtree_show {
    intptr_t unused;          /* kept by the window, not used */
    const char *name;         /* message name, at most MSGTREE_NAME_MAX characters */
    unsigned char *data;      /* the message's encoded item data */
    intptr_t len;             /* its length in bytes */
    struct item_list *list;   /* item list; the window owns it from the send on */
} msgtree_show;

#endif
