#pragma once
// One fuzz input drawn as a template: the first byte picks the layout (bit 0: line template) and
// the resolution; the rest is the template file's text. Draws on a recording canvas against a
// ticket of two lines; the runtime error of a bad expression is the only way out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fakes/recording_canvas.h"
#include "printing/template.h"
#include "runtime/expr/environment.h"
#include "runtime/expr/error.h"
#include "runtime/expr/fake_workarea.h"

namespace quiln::fuzz {

// The number of drawing calls, or -1 when an expression raised the runtime error.
inline int drawTemplate(std::string_view input) {
  using namespace quiln::expr;
  if (input.empty()) return 0;
  const unsigned char pick = static_cast<unsigned char>(input[0]);
  const bool line = pick & 1;
  const int dpi = 100 + 100 * ((pick >> 1) % 6);
  FakeWorkspace ws;
  auto head = std::make_unique<FakeTable>(
      "Head", std::vector<FieldInfo>{{"TICKET", 'C', 10, 0}, {"DATE", 'D', 8, 0}, {"GROSS", 'N', 10, 3}});
  head->addRecord({Value::str("0000000001"), Value::date(2460000), Value::num(25000, 10, 3)});
  ws.open(std::move(head));
  auto detail = std::make_unique<FakeTable>(
      "Detail", std::vector<FieldInfo>{{"ITEM", 'C', 4, 0}, {"REMARK1", 'C', 20, 0}, {"GROSS", 'N', 10, 3}});
  detail->addRecord({Value::str("0001"), Value::str("note"), Value::num(1200, 10, 3)});
  ws.open(std::move(detail));
  Environment env;
  env.setWorkspace(&ws);
  env.setClock([] { return LocalTime{2460000, 1000}; });
  platform::RecordingCanvas canvas(dpi, dpi);
  printing::RunVariables vars(env, !line);
  vars.setDevice(canvas);
  printing::TicketStyle style;
  style.fonts = {platform::PrintFont{QStringLiteral("F1"), -30, 0, false},
                 platform::PrintFont{QStringLiteral("F2"), -40, 0, true},
                 platform::PrintFont{QStringLiteral("F3"), 50, 20, true}};
  printing::TemplateInterpreter draw(env, canvas, style, printing::templateLines(input.substr(1)),
                                     "fuzz.txt", "/nonexistent-quiln-fuzz/");
  int messages = 0;
  draw.message = [&](const std::string&, const std::string&) { ++messages; };
  try {
    if (line) {
      draw.drawLines();
    } else {
      for (char section : {'H', 'S', 'D', 'I', 'D', 'I', 'F'}) {
        if (section == 'D') vars.setNumber("cLineNo", vars.number("cLineNo") + 1);
        draw.drawSection(section);
      }
    }
  } catch (const RuntimeError&) {
    return -1;
  }
  return static_cast<int>(canvas.calls.size());
}

}  // namespace quiln::fuzz
