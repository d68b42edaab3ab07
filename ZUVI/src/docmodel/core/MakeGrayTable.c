/* Writes what Little CMS makes of every DeviceGray level in the default RGB
   profile, for each rendering intent: building that transform costs a
   one-page file's start-up more than drawing its text, and a grey level has
   only 256 values. The document model uses the table only while the RGB
   profile it loads has the bytes recorded here and Little CMS is the version
   recorded here.

   make-gray-table RGB-PROFILE OUTPUT */
#include <lcms2.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "resources/DefaultGrayCurve.h"

static int Fail(const char* what, const char* path) {
  fprintf(stderr, "make-gray-table: %s %s\n", what, path);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: make-gray-table RGB-PROFILE OUTPUT\n");
    return 2;
  }
  FILE* in = fopen(argv[1], "rb");
  if (!in) return Fail("cannot read", argv[1]);
  unsigned char* profile_bytes = NULL;
  size_t size = 0, room = 0, got = 0;
  do {
    if (size == room) {
      room = room ? room * 2 : 4096;
      unsigned char* grown = realloc(profile_bytes, room);
      if (!grown) return Fail("out of memory reading", argv[1]);
      profile_bytes = grown;
    }
    got = fread(profile_bytes + size, 1, room - size, in);
    size += got;
  } while (got > 0);
  const int read_error = ferror(in);
  fclose(in);
  if (read_error || size == 0 || size > UINT32_MAX) return Fail("cannot read", argv[1]);

  cmsHPROFILE rgb = cmsOpenProfileFromMem(profile_bytes, (cmsUInt32Number)size);
  if (!rgb || cmsGetColorSpace(rgb) != cmsSigRgbData) return Fail("not an RGB profile:", argv[1]);
  const double params[5] = ORLO_DEFAULT_GRAY_CURVE_PARAMS;
  cmsToneCurve* curve = cmsBuildParametricToneCurve(NULL, ORLO_DEFAULT_GRAY_CURVE_TYPE, params);
  cmsHPROFILE gray = curve ? cmsCreateGrayProfile(cmsD50_xyY(), curve) : NULL;
  if (curve) cmsFreeToneCurve(curve);
  if (!gray) return Fail("cannot build the grey profile for", argv[1]);

  unsigned char levels[ORLO_GRAY_TABLE_LEVELS];
  for (int i = 0; i < ORLO_GRAY_TABLE_LEVELS; ++i) levels[i] = (unsigned char)i;
  unsigned char table[ORLO_GRAY_TABLE_INTENTS][ORLO_GRAY_TABLE_LEVELS * 3];
  for (int intent = 0; intent < ORLO_GRAY_TABLE_INTENTS; ++intent) {
    /* The same pixel types and flags as the document model's transforms. */
    cmsHTRANSFORM t = cmsCreateTransform(gray, TYPE_GRAY_8, rgb, TYPE_RGB_8, (cmsUInt32Number)intent,
                                         cmsFLAGS_NOCACHE);
    if (!t) return Fail("no grey transform into", argv[1]);
    cmsDoTransform(t, levels, table[intent], ORLO_GRAY_TABLE_LEVELS);
    cmsDeleteTransform(t);
  }
  cmsCloseProfile(gray);
  cmsCloseProfile(rgb);

  FILE* out = fopen(argv[2], "wb");
  if (!out) return Fail("cannot create", argv[2]);
  const uint32_t words[3] = {ORLO_GRAY_TABLE_LAYOUT, (uint32_t)cmsGetEncodedCMMversion(), (uint32_t)size};
  int ok = fwrite(ORLO_GRAY_TABLE_MAGIC, 1, strlen(ORLO_GRAY_TABLE_MAGIC), out) == strlen(ORLO_GRAY_TABLE_MAGIC);
  ok = ok && fwrite(words, sizeof words, 1, out) == 1;
  ok = ok && fwrite(profile_bytes, 1, size, out) == size;
  ok = ok && fwrite(table, sizeof table, 1, out) == 1;
  ok = (fclose(out) == 0) && ok;
  free(profile_bytes);
  if (!ok) {
    remove(argv[2]);
    return Fail("cannot write", argv[2]);
  }
  return 0;
}
