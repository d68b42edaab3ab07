/* Gives an ICC profile a fixed creation date and no profile ID, so that the
   same data always makes the same bytes. The date is the one of the FOGRA39
   characterisation data. Usage: stamp-profile-header FILE */
#include <stdio.h>
#include <string.h>

enum { kHeaderSize = 128, kDateOffset = 24, kSignatureOffset = 36, kIdOffset = 84, kIdSize = 16 };

static void put16(unsigned char* at, unsigned value) {
  at[0] = (unsigned char)(value >> 8);
  at[1] = (unsigned char)(value & 0xFF);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: stamp-profile-header FILE\n");
    return 2;
  }
  FILE* file = fopen(argv[1], "r+b");
  if (!file) {
    fprintf(stderr, "stamp-profile-header: cannot open %s\n", argv[1]);
    return 1;
  }
  unsigned char header[kHeaderSize];
  if (fread(header, 1, kHeaderSize, file) != kHeaderSize || memcmp(header + kSignatureOffset, "acsp", 4) != 0) {
    fprintf(stderr, "stamp-profile-header: %s is not an ICC profile\n", argv[1]);
    fclose(file);
    return 1;
  }
  /* 2006-12-01 00:00:00: year, month, day, hours, minutes, seconds. */
  const unsigned date[6] = {2006, 12, 1, 0, 0, 0};
  for (int i = 0; i < 6; ++i) put16(header + kDateOffset + 2 * i, date[i]);
  /* A zero ID means "not computed", which the date change would leave wrong. */
  memset(header + kIdOffset, 0, kIdSize);
  if (fseek(file, 0, SEEK_SET) != 0 || fwrite(header, 1, kHeaderSize, file) != kHeaderSize) {
    fprintf(stderr, "stamp-profile-header: cannot write %s\n", argv[1]);
    fclose(file);
    return 1;
  }
  if (fclose(file) != 0) {
    fprintf(stderr, "stamp-profile-header: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
