#pragma once

#include <utility>

#include <Graphics/Export.h>

namespace Graphics {

// A few user and display preferences. This platform keeps no user defaults
// for them, so the answers are those for absent defaults; the screen is a
// stand-in of 96 pixels per inch unless a test sets another.
struct GRAPHICS_API SystemPreferences {
    struct GRAPHICS_API Scroll {
        enum ShowMode : int { Automatic = 0, WhenScrolling = 1, Always = 2 };
        static int GetShowMode();
        static bool GetPagingBehavior();
    };
    struct GRAPHICS_API Mouse {
        static bool GetDirection();
    };
    struct GRAPHICS_API Display {
        // Size in points, physical size in millimetres, device resolution.
        struct Screen {
            float width = 1920.0f;
            float height = 1080.0f;
            float widthMillimetres = 1920.0f / 96.0f * 25.4f;
            float heightMillimetres = 1080.0f / 96.0f * 25.4f;
            float resolutionX = 96.0f;
            float resolutionY = 96.0f;
        };
        static std::pair<float, float> GetBasicallyDPI();
        // 96 per inch where the screen reports no usable physical size.
        static std::pair<float, float> GetCurrentDPI();
        static std::pair<float, float> GetDeviceSize();
        static std::pair<float, float> GetScreenSize();
        static void SetScreen(const Screen& screen);
        static Screen GetScreen();
    };
};

}  // namespace Graphics
