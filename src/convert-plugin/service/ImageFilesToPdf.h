// The conversion plug-in's image-to-PDF command.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ui {
class Class;
}  // namespace ui

namespace converter {

// One page per file that loads as an image, in order, each page as many
// points wide and high as the image has pixels, the image over it; written
// to the destination. False when no page was made or the write failed.
bool WriteImagesPdf(const std::string& destination, const std::vector<std::string>& imageFiles);

enum class ImagesPdfResult { kWritten, kNoPage, kNoDestination, kNotWritten };
// As WriteImagesPdf, telling a list with no image apart from a failed write.
// ASK, when given, names the destination once an image made a page (an
// empty answer writes nothing); DESTINATION holds the path written to.
ImagesPdfResult MakeImagesPdf(std::string& destination, const std::vector<std::string>& imageFiles,
                              const std::function<std::string()>& ask = {});

// "CommandCreatePDFFromImageFiles": made, and known to the class registry,
// on the first call.
const ui::Class* ImageCommandClass();

}  // namespace converter
