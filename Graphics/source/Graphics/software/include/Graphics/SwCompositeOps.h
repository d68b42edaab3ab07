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
