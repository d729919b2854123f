/* The ".XYZ" text grid of the sample saver and loader. */
#ifndef XYZ_FORMAT_H
#define XYZ_FORMAT_H
#include <stdint.h>
#include <stdio.h>
typedef struct XyzHeader {
  int32_t nx, ny;
  double pitch;
  double origin[3];
  double top[3];
} XyzHeader;
/* 1 when the header was read and is sane; the file is then at the first node. */
int ReadXyzHeader(FILE* f, XyzHeader* h);
#endif
