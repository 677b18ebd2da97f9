/*
 * Builds the runtime error for a storage failure: the status code picks the general code and
 * subcode, and the status message travels along as the description.
 */
#include "runtime/xbase/table_error.h"

namespace quiln::xbase {

expr::RuntimeError tableError(const Status& status, const std::string& operation, std::vector<expr::Value> args) {
  using expr::GenCode;
  // A code outside the switch keeps these values, the same as Invalid gives.
  GenCode gen = GenCode::Arg;
  int sub = 1020;
  switch (status.code()) {
    // NotFound, Denied and Sharing all carry 1001, so a handler must look at the general code to
    // tell a sharing refusal from a failed open.
    case ErrorCode::NotFound: gen = GenCode::Open; sub = 1001; break;
    case ErrorCode::Denied: gen = GenCode::Open; sub = 1001; break;
    case ErrorCode::Sharing: gen = GenCode::Shared; sub = 1001; break;
    case ErrorCode::Locked: gen = GenCode::Lock; sub = 1038; break;
    case ErrorCode::Corrupt: gen = GenCode::Read; sub = 1012; break;
    case ErrorCode::Io: gen = GenCode::Write; sub = 1011; break;
    case ErrorCode::Width: gen = GenCode::DataWidth; sub = 1021; break;
    case ErrorCode::Invalid:
    case ErrorCode::Ok: gen = GenCode::Arg; sub = 1020; break;
  }
  return expr::RuntimeError(gen, sub, operation, std::move(args), "DBFNTX", status.message());
}

void raiseTableError(const Status& status, const std::string& operation, std::vector<expr::Value> args) {
  throw tableError(status, operation, std::move(args));
}

}  // namespace quiln::xbase
