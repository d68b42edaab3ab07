#pragma once

#include <utility>

#include <Graphics/Export.h>

namespace Graphics {

// A few user and display preferences. The platform kit hands over the
// screen and the scroll bars' paging choice; until it does, the answers are
// those for absent defaults and a stand-in screen of 96 pixels per inch.
struct GRAPHICS_API SystemPreferences {
    struct GRAPHICS_API Scroll {
        enum ShowMode : int { Automatic = 0, WhenScrolling = 1, Always = 2 };
        static int GetShowMode();
        // Whether a click in a scroll bar's track jumps to the spot clicked
        // (else it pages); the platform kit hands over the user's choice.
        static bool GetPagingBehavior();
        static void SetPagingBehavior(bool jumpToSpot);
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
