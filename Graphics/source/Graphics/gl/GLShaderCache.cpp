/*
 * Keeps linked programs in a map keyed by composition, blend mode and fragment list. On a miss
 * GetShader has a GLShaderBuilder write the text, shows it to a process-wide hook if one is set,
 * and compiles it. The device is held weakly.
 */
#include <Graphics/GLDevice.h>
#include <Graphics/GLShader.h>
#include <Graphics/GLShaderBuilder.h>
#include <Graphics/GLShaderCache.h>

#include <mutex>

namespace Graphics {

namespace {

std::mutex& HookMutex() {
    static std::mutex m;
    return m;
}

GLShaderCache::TextHook& Hook() {
    static GLShaderCache::TextHook hook;
    return hook;
}

}  // namespace

bool GLShaderCache::Key::operator<(const Key& other) const {
    if (composition != other.composition)
        return composition < other.composition;
    if (blendMode != other.blendMode)
        return blendMode < other.blendMode;
    const size_t n = std::min(fragments.size(), other.fragments.size());
    // Compares fragment by fragment, and on a tie the shorter list comes first: {1, 2} sorts
    // before {1, 2, 3}. Order counts, so {1, 2} and {2, 1} are separate programs. A new key field
    // must be compared here too, or different programs would share an entry.
    for (size_t i = 0; i < n; ++i) {
        if (fragments[i] != other.fragments[i])
            return int32_t(fragments[i]) < int32_t(other.fragments[i]);
    }
    return fragments.size() < other.fragments.size();
}

std::shared_ptr<GLShader> GLShaderCache::GetShader(const Key& key) {
    auto found = programs.find(key);
    if (found != programs.end())
        return found->second;
    // If compiling throws, nothing has been stored, and the next request tries again.
    std::shared_ptr<GLShader> shader = CreateNewShader(key);
    programs.emplace(key, shader);
    return shader;
}

std::shared_ptr<GLShader> GLShaderCache::CreateNewShader(const Key& key) {
    // Keeps the device alive until the program is built.
    std::shared_ptr<GLDevice> owner = device.lock();
    if (!owner)
        return {};
    GLShaderBuilder builder;
    builder.SetBlendMode(key.blendMode);
    builder.SetComposition(key.composition);
    for (ShaderFragment::Enum f : key.fragments)
        builder.AddFragment(f);
    std::string text = builder.Generate();
    TextHook hook;
    {
        // The hook is copied under the lock and called after it is released, so it may call
        // SetTextHook itself.
        std::lock_guard<std::mutex> lock(HookMutex());
        hook = Hook();
    }
    if (hook)
        hook(text);
    // The device owns the cache, so its programs must not own the device.
    return std::make_shared<GLShader>(nullptr, text, builder.GetUniformNames());
}

void GLShaderCache::SetTextHook(TextHook hook) {
    std::lock_guard<std::mutex> lock(HookMutex());
    Hook() = std::move(hook);
}

}  // namespace Graphics
