// tvxcustom: the replaceable custom command plug-in. A site's own build
// keeps these sixteen names and their form.
#ifndef TVXCUSTOM_H
#define TVXCUSTOM_H

#include "tvxcore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A command procedure: (project id, project record, program file id, PU
   index, argument count, argument vector) -> 0 go on with the next line,
   1 the program counter was set, -1 error (the program unit ends). */
typedef int (*x_custom_proc)(int prj, prj_blk *blk, int file_id, int pu, int argc,
                             void **argv);

TVX_API int x_custom_1(int prj, prj_blk *blk, int file_id, int pu, int argc, void **argv);
TVX_API int x_custom_2(int prj, prj_blk *blk, int file_id, int pu, int argc, void **argv);
TVX_API int x_custom_3(int prj, prj_blk *blk, int file_id, int pu, int argc, void **argv);
TVX_API int x_custom_4(int prj, prj_blk *blk, int file_id, int pu, int argc, void **argv);
TVX_API int x_custom_5(int prj, prj_blk *blk, int file_id, int pu, int argc, void **argv);
TVX_API int x_custom_6(int prj, prj_blk *blk, int file_id, int pu, int argc, void **argv);
TVX_API int x_custom_7(int prj, prj_blk *blk, int file_id, int pu, int argc, void **argv);
TVX_API int x_custom_8(int prj, prj_blk *blk, int file_id, int pu, int argc, void **argv);
TVX_API int x_custom_9(int prj, prj_blk *blk, int file_id, int pu, int argc, void **argv);
TVX_API int x_custom_10(int prj, prj_blk *blk, int file_id, int pu, int argc, void **argv);
TVX_API int x_custom_11(int prj, prj_blk *blk, int file_id, int pu, int argc, void **argv);
TVX_API int x_custom_12(int prj, prj_blk *blk, int file_id, int pu, int argc, void **argv);
TVX_API int x_custom_13(int prj, prj_blk *blk, int file_id, int pu, int argc, void **argv);
TVX_API int x_custom_14(int prj, prj_blk *blk, int file_id, int pu, int argc, void **argv);
TVX_API int x_custom_15(int prj, prj_blk *blk, int file_id, int pu, int argc, void **argv);
TVX_API int x_custom_16(int prj, prj_blk *blk, int file_id, int pu, int argc, void **argv);

#ifdef __cplusplus
}
#endif

#endif
