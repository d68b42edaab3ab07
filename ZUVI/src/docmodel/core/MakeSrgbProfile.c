/* Writes the sRGB profile that Little CMS builds in to the file named by the
   first argument. */
#include <lcms2.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make-srgb-profile FILE\n");
    return 2;
  }
  cmsHPROFILE profile = cmsCreate_sRGBProfile();
  if (!profile) return 1;
  cmsBool ok = cmsSaveProfileToFile(profile, argv[1]);
  cmsCloseProfile(profile);
  if (!ok) {
    fprintf(stderr, "make-srgb-profile: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
