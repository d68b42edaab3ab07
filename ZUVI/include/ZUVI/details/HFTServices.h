// The four services through which the document model hands out its function
// tables. Each has one method, ProvideHFT, which writes the table's address.
#pragma once

#include "service-common/so_declare.h"

SO_INTERFACE_BEGIN(DocmodelHFTService)
SO_METHOD(0, ProvideHFT, (void***))
SO_INTERFACE_END(DocmodelHFTService)

SO_INTERFACE_BEGIN(PDEReadHFTService)
SO_METHOD(0, ProvideHFT, (void***))
SO_INTERFACE_END(PDEReadHFTService)

SO_INTERFACE_BEGIN(PDEWriteHFTService)
SO_METHOD(0, ProvideHFT, (void***))
SO_INTERFACE_END(PDEWriteHFTService)

SO_INTERFACE_BEGIN(AcroFormHFTService)
SO_METHOD(0, ProvideHFT, (void***))
SO_INTERFACE_END(AcroFormHFTService)

// Number of functions in each table.
namespace ZUVI {
inline constexpr int kDocmodelTableSize = 322;
inline constexpr int kPDEReadTableSize = 270;
inline constexpr int kPDEWriteTableSize = 177;
inline constexpr int kAcroFormTableSize = 167;
}  // namespace ZUVI
