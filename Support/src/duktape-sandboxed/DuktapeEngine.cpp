// The engine itself, built with OrloDuktape.h's configuration: the
// amalgamation's own include of duktape.h finds it already read.
#define DUK_COMPILING_DUKTAPE
#include "OrloDuktape.h"

#include <duktape.c>
