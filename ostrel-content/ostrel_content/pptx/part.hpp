// Part names inside a presentation package: a relationship's target resolved against the folder of the part
// that holds the relationship.
#pragma once

#include <string>
#include <string_view>

namespace ostrel_content::pptx {

// The path inside the package of `target` seen from `folder` ("ppt/slides"). A target that starts with "/"
// is taken from the package root; "." and empty segments change nothing and ".." drops the last segment
// (never climbing above the root). `part("ppt/slides", "../media/image1.png")` is "ppt/media/image1.png".
std::string part(std::string_view folder, std::string_view target);

}  // namespace ostrel_content::pptx
