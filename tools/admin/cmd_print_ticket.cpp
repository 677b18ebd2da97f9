// quiln-admin print-ticket: a ticket drawn through the site's own templates into a PDF (or the
// serial ticket's text), without a printer, changing nothing on the site.
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "data/access.h"
#include "data/catalogue.h"
#include "platform/print/qt_canvas.h"
#include "printing/program_printing.h"
#include "runtime/expr/error.h"
#include "runtime/expr/show.h"
#include "runtime/os/path.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/blanks.h"
#include "tools/admin/command.h"
#include "tools/admin/site_args.h"
#include "tools/admin/site_run.h"
#include "weighing/screen_variables.h"
#include "weighing/weighing_screen.h"

namespace quiln::admin {
namespace {

// Nothing here picks a printer: every job goes to the file.
class NoPrinters : public platform::PrintDevice {
 public:
  QStringList printers() const override { return {}; }
  std::unique_ptr<platform::Canvas> startJob(const QString&, const QString&, bool, const QString&) override {
    return nullptr;
  }
  void printerSetup() override {}
};

bool digits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// The number as stored, or the same number without its leading zeros.
bool sameTicket(const std::string& stored, const std::string& wanted) {
  const std::string a = text::trimBlanksBothEnds(stored), b = text::trimBlanksBothEnds(wanted);
  if (a == b) return true;
  if (!digits(a) || !digits(b)) return false;
  const size_t za = a.find_first_not_of('0'), zb = b.find_first_not_of('0');
  return a.substr(za == std::string::npos ? a.size() : za) == b.substr(zb == std::string::npos ? b.size() : zb);
}

int usage() {
  std::fprintf(stderr,
               "usage: quiln-admin print-ticket [--settings FILE] --ticket NUMBER [--form 1|2] "
               "[--line ITEM] [--serial] --out FILE [--dpi N] [--user CODE]\n");
  return 2;
}

// Opens a permanent table read-only and shared under alias, with its index.
bool openTable(rdd::Workspace& ws, const data::SiteFolders& folders, const char* name,
               const char* alias) {
  const data::TableDef* def = data::findTable(name);
  if (!def || !ws.select(0).ok()) return false;
  rdd::WorkArea& area = ws.current();
  Status s = area.use(data::tablePath(folders, *def), alias, {false, true});
  if (s.ok() && def->hasIndex()) s = area.openIndex(data::indexPath(folders, *def));
  if (!s.ok()) std::fprintf(stderr, "quiln-admin print-ticket: %s: %s\n", name, s.message().c_str());
  return s.ok();
}

// A line naming the table and what went wrong; the command then ends with status 1.
int failed(const char* table, const Status& s) {
  std::fprintf(stderr, "quiln-admin print-ticket: %s: %s\n", table, s.message().c_str());
  return 1;
}

int run(const Args& given) {
  Args args = given;
  std::string settingsFile = takeOption(args, "settings");
  const std::string ticket = takeOption(args, "ticket");
  const std::string formText = takeOption(args, "form");
  const std::string line = takeOption(args, "line");
  const bool serial = takeFlag(args, "serial");
  const std::string out = takeOption(args, "out");
  const std::string dpiText = takeOption(args, "dpi");
  const std::string userCode = takeOption(args, "user");
  if (!args.empty() || ticket.empty() || out.empty()) return usage();
  const int form = formText.empty() ? 1 : std::atoi(formText.c_str());
  const int dpi = dpiText.empty() ? 300 : std::atoi(dpiText.c_str());
  if ((form != 1 && form != 2) || dpi < 50 || dpi > 2400) return usage();

  // Fonts and PDF pages need a GUI application, though no window is shown.
  std::unique_ptr<QGuiApplication> gui;
  if (!QCoreApplication::instance()) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "quiln-admin";
    static char* argv[] = {name, nullptr};
    gui = std::make_unique<QGuiApplication>(argc, argv);
  }

  if (settingsFile.empty()) settingsFile = core::settingsPath(std::nullopt);
  auto ini = settingsFileOf(settingsFile);
  if (!ini) return 1;
  // The program's own environment, with the user given (else the site's first) logged in.
  SiteRun site("print-ticket");
  site.readSettings(std::string_view(*ini));
  core::Settings& settings = site.settings();
  const data::SiteFolders folders = site.folders();
  expr::Environment& env = site.session().env();
  // Templates are the site's own text: what they ask is refused where it would change a file.
  expr::refuseFileWrites(env, "print-ticket changes no file");
  data::TableContext& tables = site.program().tables();
  rdd::Workspace& ws = tables.workspace;
  try {
    if (!site.login(userCode)) return 1;
  } catch (const expr::RuntimeError& e) {
    return site.fail(expr::showError(e));
  }
  // The weighing screen's tables, in its order and under its aliases.
  for (auto [name, alias] : {std::pair{"Audit", "Audit"}, {"Company", "Company"}, {"Product", "Product"},
                             {"Cartype", "Cartype"}, {"Subcon", "Subcon"}, {"Userlist", "Userlist"},
                             {"WData", "Detail"}, {"Data", "Head"}})
    if (!openTable(ws, folders, name, alias)) return 1;
  rdd::WorkArea& head = *ws.find("Head");
  rdd::WorkArea& detail = *ws.find("Detail");
  // A table of another layout (a field missing) ends the command with the table and field named.
  for (auto [parent, child, key] : {std::tuple{&head, "Company", "COMPANY"}, {&head, "Cartype", "CARTYPE"},
                                    {&head, "Subcon", "SUBCON"}, {&detail, "Product", "PRODUCT"}})
    if (Status s = parent->setRelation(*ws.find(child), key); !s) return failed(parent == &head ? "Data" : "WData", s);

  // The latest ticket of that number: the index runs by date and time.
  uint32_t found = 0;
  uint64_t position = 0, walk = 0;
  Status walked = head.goTop();
  for (; walked.ok() && !head.eof(); walked = head.skip(1)) {
    ++walk;
    auto number = head.get("TICKET");
    if (!number) return failed("Data", number.status());
    if (sameTicket(number->text, ticket)) {
      found = head.recno();
      position = walk;
    }
  }
  if (!walked) return failed("Data", walked);
  if (found == 0) {
    std::fprintf(stderr, "quiln-admin print-ticket: no ticket %s\n", ticket.c_str());
    return 1;
  }
  if (Status s = head.goTo(found); !s) return failed("Data", s);
  auto count = head.recordCount();
  if (!count) return failed("Data", count.status());
  // The weighing screen's variables and condition values, as the screen has them when its print
  // button is pressed on this ticket.
  std::optional<weighing::TicketOnScreen> shown;
  try {
    shown.emplace(env, ws, settings);
  } catch (const expr::RuntimeError& e) {
    return site.fail(expr::showError(e));
  }
  shown->vars().cRecStat = weighing::recordStatus(position, *count, static_cast<int>(shown->vars().nItem));
  auto indent = head.get("INDENT");
  if (!indent) return failed("Data", indent.status());
  if (!line.empty()) {
    bool onLine = false;
    while (!detail.eof()) {
      auto link = detail.get("INDENT");
      if (!link) return failed("WData", link.status());
      if (link->text != indent->text) break;
      auto item = detail.get("ITEM");
      if (!item) return failed("WData", item.status());
      if (std::atoi(item->text.c_str()) == std::atoi(line.c_str())) {
        onLine = true;
        break;
      }
      if (Status s = detail.skip(1); !s) return failed("WData", s);
    }
    if (!onLine) {
      std::fprintf(stderr, "quiln-admin print-ticket: ticket %s has no line %s\n", ticket.c_str(),
                   line.c_str());
      return 1;
    }
  }
  if (Status s = ws.select("Head"); !s) return failed("Data", s);

  // A work folder of its own, so the site's work tables stay as they are.
  QTemporaryDir work;
  NoPrinters device;
  printing::PrintContext ctx(env, tables, site.program().sounds().sound(), device);
  printing::useSettings(ctx, settings, site.user());
  ctx.workFolder = QDir(work.path()).absolutePath().toStdString() + "/";
  ctx.count = false;
  bool written = false;
  ctx.canvas = [&]() -> std::unique_ptr<platform::Canvas> {
    class Tracking : public platform::Canvas {
     public:
      Tracking(std::unique_ptr<platform::Canvas> c, bool& w) : c_(std::move(c)), w_(w) {}
      int resolutionX() const override { return c_->resolutionX(); }
      int resolutionY() const override { return c_->resolutionY(); }
      void beginPage() override { c_->beginPage(); }
      void endPage() override { c_->endPage(); }
      int textWidth(const QString& t, const platform::PrintFont& f) const override {
        return c_->textWidth(t, f);
      }
      void text(int x, int y, const QString& t, const platform::PrintFont& f,
                platform::Align a) override {
        c_->text(x, y, t, f, a);
      }
      void line(int x1, int y1, int x2, int y2, const platform::PrintPen& p) override {
        c_->line(x1, y1, x2, y2, p);
      }
      void bitmap(int x, int y, int w, int h, const std::string& p) override { c_->bitmap(x, y, w, h, p); }
      void metafile(int x, int y, int w, int h, const std::string& p) override {
        c_->metafile(x, y, w, h, p);
      }
      void raw(std::string_view b) override { c_->raw(b); }
      void setUserPaper(int w, int h) override { c_->setUserPaper(w, h); }
      bool end() override { return w_ = c_->end(); }

     private:
      std::unique_ptr<platform::Canvas> c_;
      bool& w_;
    };
    return std::make_unique<Tracking>(platform::pdfCanvas(QString::fromStdString(out), dpi), written);
  };
  ctx.message = [](const std::string& text, const std::string& title) {
    std::fprintf(stderr, "%s: %s\n", text::trimBlanksBothEnds(title).c_str(), text.c_str());
  };

  try {
    if (serial) {
      const std::vector<std::string> lines = printing::serialLines(ctx);
      std::ofstream file(out, std::ios::binary | std::ios::trunc);
      for (const std::string& l : lines) file << l << "\r\n";
      file.close();
      written = static_cast<bool>(file) && !lines.empty();
    } else if (!line.empty()) {
      printing::PROPRN2(ctx, false);
    } else {
      printing::PROPRN(ctx, form, true);
    }
  } catch (const expr::RuntimeError& e) {
    const std::string text = expr::showError(e);
    std::fprintf(stderr, "quiln-admin print-ticket: %s\n", text.c_str());
    return 1;
  }
  if (!written) {
    std::fprintf(stderr, "quiln-admin print-ticket: nothing was written to %s\n", out.c_str());
    return 1;
  }
  return 0;
}

const Registration reg({"print-ticket",
                        "[--settings FILE] --ticket NUMBER [--form 1|2] [--line ITEM] [--serial] "
                        "--out FILE [--dpi N] [--user CODE]  draw a ticket through the site's templates into a PDF "
                        "(or the serial ticket's text), changing nothing",
                        run});

}  // namespace
}  // namespace quiln::admin
