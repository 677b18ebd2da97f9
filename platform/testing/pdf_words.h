#pragma once
// The words of a PDF file with their boxes, as pdftotext -bbox finds them (poppler-utils): for
// tests that hold what two ways of printing put on a page against each other.
#include <string>
#include <vector>

namespace quiln::platform::testing {

struct PdfWord {
  std::string text;  // UTF-8, as pdftotext writes it (markup characters escaped)
  double x = 0, y = 0, width = 0, height = 0;  // points, from the page's top left
};

// The words of every page in pdftotext's order; none when the file or pdftotext is missing.
std::vector<PdfWord> pdfWords(const std::string& pdf);

// The words of expected that found lacks in the same place and size (same text, heights within
// 5 %, left and top within tolerance points), one "[text x,y]" each.
std::vector<std::string> missingWords(const std::vector<PdfWord>& expected, const std::vector<PdfWord>& found,
                                      double tolerance);

}  // namespace quiln::platform::testing
