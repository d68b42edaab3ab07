#pragma once

// Everything in the library is hidden unless marked: the classes and free
// functions that other modules use carry this mark.
#define GRAPHICS_API __attribute__((visibility("default")))
