#pragma once

#include <Graphics/SolidBrush.h>

#include <memory>
#include <utility>

namespace Graphics {

// Only carried by brushes: the software back end refuses to paint with it,
// and callers draw patterns themselves as bitmaps.
class Pattern;

class GRAPHICS_API PatternBrush : public Brush {
public:
    explicit PatternBrush(std::shared_ptr<Pattern> pattern) : m_pattern(std::move(pattern)) {}
    ~PatternBrush() override;

    int32_t GetType() const override { return PatternBrushType; }
    const std::shared_ptr<Pattern>& GetPattern() const { return m_pattern; }
    void SetPattern(std::shared_ptr<Pattern> pattern) { m_pattern = std::move(pattern); }

private:
    std::shared_ptr<Pattern> m_pattern;
};

}  // namespace Graphics
