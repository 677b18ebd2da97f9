#pragma once
// AUDITADD: one record of the Audit table for a change to a ticket, a deletion mark or a reprint.
// The callers decide whether auditing applies; the record is written only when the old and the new
// value differ by the system's default text comparison.
#include <string>
#include <string_view>

#include "data/access.h"

namespace quiln::audit {

// Old and new count as equal when newText is the beginning of oldText (so an empty newText always
// counts as equal, and a field padded with blanks equals its value without them).
bool sameForAudit(std::string_view oldText, std::string_view newText);

// Descriptions of the events, UTF-8 (stored as TIS-620).
namespace label {
inline constexpr const char* kCarType = "ประเภทการชั่ง";
inline constexpr const char* kCompany = "รหัสบริษัท";
inline constexpr const char* kTicket = "เลขลำดับเข้า";
inline constexpr const char* kDate = "วันที่ชั่ง";
inline constexpr const char* kTime = "เวลาชั่ง";
inline constexpr const char* kProduct = "รหัสสินค้า";
inline constexpr const char* kGross = "น้ำหนักรวม";
inline constexpr const char* kTare = "น้ำหนักภาชนะ";
inline constexpr const char* kMarked = "สั่งลบข้อมูล";
inline constexpr const char* kUnmarked = "ยกเลิกการสั่งลบ";
inline constexpr const char* kDocumentReprint = "การพิมพ์เอกสารซ้ำ";
inline constexpr const char* kLineReprint = "การพิมพ์บัตรชั่งซ้ำ";
}  // namespace label

class AuditRecorder {
 public:
  // staff: the logged-in user's code (CUSER), read at every call. The Audit table must be open in
  // ctx's workspace under the alias "Audit".
  AuditRecorder(data::TableContext& ctx, const std::string& staff) : ctx_(ctx), staff_(staff) {}

  // All texts TIS-620. Appends and locks without limit, writes, commits every open table; the lock
  // stays until the caller's next release. The previously selected area is selected again.
  void AUDITADD(const std::string& ticket, const std::string& oldText, const std::string& newText,
                const std::string& description);

 private:
  data::TableContext& ctx_;
  const std::string& staff_;
};

}  // namespace quiln::audit
