/*
 * Holds process-wide screen and scroll settings. SetScreen replaces one shared record under a
 * mutex, and the display getters work from a copy taken under the same mutex. The paging flag is a
 * separate atomic and needs no lock.
 */
#include <Graphics/SystemPreferences.h>

#include <atomic>
#include <cmath>
#include <mutex>

namespace Graphics {

namespace {

std::mutex& ScreenMutex() {
    // Built on first call, so it is ready even when another file's static initialiser asks for it.
    static std::mutex m;
    return m;
}

SystemPreferences::Display::Screen& TheScreen() {
    static SystemPreferences::Display::Screen screen;
    return screen;
}

float DotsPerInch(float points, float millimetres) {
    // 1440 points across 254 mm give 144. A zero or negative size yields infinity, NaN or a value
    // not above 0, and falls back to 96.
    const float dpi = points / millimetres * 25.4f;
    return std::isfinite(dpi) && dpi > 0.0f ? dpi : 96.0f;
}

std::atomic<bool>& PagingBehavior() {
    static std::atomic<bool> jump{false};
    return jump;
}

}  // namespace

int SystemPreferences::Scroll::GetShowMode() { return Always; }
bool SystemPreferences::Scroll::GetPagingBehavior() { return PagingBehavior().load(); }
void SystemPreferences::Scroll::SetPagingBehavior(bool jumpToSpot) { PagingBehavior().store(jumpToSpot); }
bool SystemPreferences::Mouse::GetDirection() { return true; }

void SystemPreferences::Display::SetScreen(const Screen& screen) {
    std::lock_guard<std::mutex> lock(ScreenMutex());
    TheScreen() = screen;
}

SystemPreferences::Display::Screen SystemPreferences::Display::GetScreen() {
    std::lock_guard<std::mutex> lock(ScreenMutex());
    return TheScreen();
}

std::pair<float, float> SystemPreferences::Display::GetBasicallyDPI() {
    const Screen s = GetScreen();
    return {s.resolutionX, s.resolutionY};
}

std::pair<float, float> SystemPreferences::Display::GetCurrentDPI() {
    // One copy serves both axes, so a concurrent SetScreen cannot mix two screens in a pair.
    const Screen s = GetScreen();
    return {DotsPerInch(s.width, s.widthMillimetres), DotsPerInch(s.height, s.heightMillimetres)};
}

std::pair<float, float> SystemPreferences::Display::GetDeviceSize() {
    const Screen s = GetScreen();
    return {s.width, s.height};
}

std::pair<float, float> SystemPreferences::Display::GetScreenSize() {
    const Screen s = GetScreen();
    return {s.widthMillimetres, s.heightMillimetres};
}

}  // namespace Graphics
