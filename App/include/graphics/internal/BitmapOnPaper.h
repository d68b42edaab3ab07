#pragma once

// A late-bound call of the render service (SODetails by-name invocation):
// the interface's record stays as it is.

// RenderService: (GBitmap* bitmap), a premultiplied ARGB bitmap composited
// over opaque white in place; rows the drawing never reached are written
// white without being read. kInvalidArgument for a null bitmap,
// kLibraryFailure for one of another pixel format.
inline constexpr char kGPutBitmapOnPaper[] = "PutBitmapOnPaper";
