/* The tone curve of the profile DeviceGray converts through, shared by the
   document model and the build tool that tabulates DeviceGray in the
   default RGB profile: the table is only right while both build the same
   profile. IEC 61966-2-1's curve as Little CMS's parametric type 4 (gamma,
   a, b, c, d) over a D50 white. */
#ifndef ORLO_DEFAULT_GRAY_CURVE_H
#define ORLO_DEFAULT_GRAY_CURVE_H

#define ORLO_DEFAULT_GRAY_CURVE_TYPE 4
#define ORLO_DEFAULT_GRAY_CURVE_PARAMS {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045}

/* The table file: this magic, then native 32-bit words for the file layout,
   the Little CMS version that made it and the RGB profile's size, then the
   profile's bytes, then for each rendering intent 0-3 the RGB bytes of the
   grey levels 0-255. */
#define ORLO_GRAY_TABLE_MAGIC "OrloGrayToRgb\n"
#define ORLO_GRAY_TABLE_LAYOUT 1u
#define ORLO_GRAY_TABLE_INTENTS 4
#define ORLO_GRAY_TABLE_LEVELS 256

#endif
