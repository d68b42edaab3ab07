// What window-kit.so exports (its code is built with hidden visibility).
#pragma once

#define WINDOW_KIT_API __attribute__((visibility("default")))
