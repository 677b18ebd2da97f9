#pragma once
// A canvas for the report tests: every drawing call becomes one line of text.
#include <memory>
#include <string>
#include <vector>

#include "platform/ports/print_device.h"

namespace quiln::reports::testing {

class ReportCanvas : public platform::Canvas {
 public:
  std::vector<std::string> calls;
  bool ended = false;
  int dpi = 300;

  int resolutionX() const override { return dpi; }
  int resolutionY() const override { return dpi; }
  void beginPage() override { calls.push_back("begin"); }
  void endPage() override { calls.push_back("end"); }
  void text(int x, int y, const QString& t, const platform::PrintFont& f, platform::Align a) override {
    const char al = a == platform::Align::Left ? 'L' : a == platform::Align::Right ? 'R' : 'C';
    calls.push_back("text " + std::to_string(x) + " " + std::to_string(y) + " " + al + " \"" + t.toStdString() + "\" " +
                    std::to_string(f.height) + (f.bold ? "B" : ""));
  }
  void line(int x1, int y1, int x2, int y2, const platform::PrintPen& p) override {
    calls.push_back("line " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
                    std::to_string(y2) + " pen " + std::to_string(p.width));
  }
  void bitmap(int, int, int, int, const std::string&) override {}
  void metafile(int, int, int, int, const std::string&) override {}
  void raw(std::string_view) override {}
  void setUserPaper(int w, int h) override { calls.push_back("paper " + std::to_string(w) + " " + std::to_string(h)); }
  void end() override { ended = true; }

  // The texts drawn, in order.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c.rfind("text ", 0) == 0) {
        size_t q = c.find('"');
        out.push_back(c.substr(q + 1, c.rfind('"') - q - 1));
      }
    return out;
  }
  int count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }
};

class ReportDevice : public platform::PrintDevice {
 public:
  struct Job {
    QString printer, document;
    bool preview;
    std::shared_ptr<ReportCanvas> canvas;
  };
  std::vector<Job> jobs;

  std::unique_ptr<platform::Canvas> startJob(const QString& printer, const QString& document, bool preview) override {
    auto shared = std::make_shared<ReportCanvas>();
    jobs.push_back({printer, document, preview, shared});
    // The job's canvas forwards to the recorded one, which outlives it.
    class Forward : public platform::Canvas {
     public:
      explicit Forward(std::shared_ptr<ReportCanvas> c) : c_(std::move(c)) {}
      int resolutionX() const override { return c_->resolutionX(); }
      int resolutionY() const override { return c_->resolutionY(); }
      void beginPage() override { c_->beginPage(); }
      void endPage() override { c_->endPage(); }
      void text(int x, int y, const QString& t, const platform::PrintFont& f, platform::Align a) override {
        c_->text(x, y, t, f, a);
      }
      void line(int x1, int y1, int x2, int y2, const platform::PrintPen& p) override { c_->line(x1, y1, x2, y2, p); }
      void bitmap(int, int, int, int, const std::string&) override {}
      void metafile(int, int, int, int, const std::string&) override {}
      void raw(std::string_view) override {}
      void setUserPaper(int w, int h) override { c_->setUserPaper(w, h); }
      void end() override { c_->end(); }

     private:
      std::shared_ptr<ReportCanvas> c_;
    };
    return std::make_unique<Forward>(shared);
  }
  void printerSetup() override {}
};

}  // namespace quiln::reports::testing
