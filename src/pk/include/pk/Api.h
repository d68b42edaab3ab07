#pragma once

// What pk-core.so exports; everything else stays inside it.
#define PK_API __attribute__((visibility("default")))
