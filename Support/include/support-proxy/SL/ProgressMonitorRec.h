/* The progress-monitor record through which long operations report stage
   texts, ranges and values and ask whether to stop. Every callback may be
   null. C-compatible; the record holds pointers, so its size (the value of
   the size field) is sizeof(_SLProgressMonitorRec) on each platform. */
#ifndef SUPPORT_PROXY_SL_PROGRESS_MONITOR_REC_H
#define SUPPORT_PROXY_SL_PROGRESS_MONITOR_REC_H

#include <stdint.h>
#include <stddef.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SLProgressRangeRec {
  uint32_t min;
  uint32_t max;
} SLProgressRangeRec;

/* A range of (0xFFFFFFFF, 0xFFFFFFFF) or a value of 0xFFFFFFFF: not measurable. */
typedef struct _SLProgressMonitorRec {
  uint32_t size;
  int (*beginOperation)(void* data);
  int (*endOperation)(void* data, int result);
  int (*setRange)(void* data, uint32_t min, uint32_t max);
  void (*getRange)(void* data, SLProgressRangeRec* out);
  int (*setCurrentValue)(void* data, uint32_t value);
  uint32_t (*getCurrentValue)(void* data);
  /* The text is zero-terminated and valid only during the call. */
  void (*setText)(void* data, const wchar_t* text);
  bool (*isCancelled)(void* data);
} _SLProgressMonitorRec;

#ifdef __cplusplus
}
static_assert(sizeof(SLProgressRangeRec) == 8, "two 32-bit words");
static_assert(sizeof(_SLProgressMonitorRec) == (sizeof(void*) == 4 ? 36 : 72),
              "a size word and eight callbacks");
#endif

#endif
