#pragma once

#include <Graphics/SwOperation.h>

namespace Graphics {

// Source over destination, straight into a bitmap.
class SwBasicCompositeNormalOp : public SwOperation {
public:
    SwBasicCompositeNormalOp() : SwOperation(OperationStage::Composite) {}
    void operator()(OperationContext& context) override;
    static void Compose(OperationContext& context, int i);
};

// The same four pixels at a time; the destination is scaled by
// 256 - alpha there, so results may differ from the scalar rule by one.
class SwBasicCompositeNormalSSE2Op : public SwOperation {
public:
    SwBasicCompositeNormalSSE2Op() : SwOperation(OperationStage::Composite) {}
    void operator()(OperationContext& context) override;
    static void Compose4x_SSE2(OperationContext& context, int i);
    static void Compose_Native(OperationContext& context, int i);
};

// Any other blend mode, straight into a bitmap.
class SwBasicCompositeOp : public SwOperation {
public:
    SwBasicCompositeOp() : SwOperation(OperationStage::Composite) {}
    void operator()(OperationContext& context) override;
};

// Inside a transparency group: colour, shape and alpha targets and the
// group's initial backdrop. Isolation is applied when the group is taken.
class SwLayerCompositeNormalOp : public SwOperation {
public:
    SwLayerCompositeNormalOp(bool knockout, bool isolated)
        : SwOperation(OperationStage::Composite), knockout(knockout), isolated(isolated) {}
    void operator()(OperationContext& context) override;

    const bool knockout;
    const bool isolated;
};

class SwLayerCompositeOp : public SwOperation {
public:
    SwLayerCompositeOp(bool knockout, bool isolated)
        : SwOperation(OperationStage::Composite), knockout(knockout), isolated(isolated) {}
    void operator()(OperationContext& context) override;

    const bool knockout;
    const bool isolated;
};

}  // namespace Graphics
