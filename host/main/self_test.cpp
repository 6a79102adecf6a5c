/*
 * Writes facts about the installed page to a report in the base folder and, for a probe, goes on
 * to try the engine. RunProbe begins with RunSelfTest, which removes the earlier report, so the
 * probe's lines follow fresh ones. Each probe step reports before the next begins, so a run that
 * stops early still leaves the lines it reached.
 */
#include "main/self_test.h"

#include <system_error>

#include "build_settings.h"
#include "main/folders.h"
#include "main/portable/file_io.h"
#include "main/portable/local_time.h"
#include "main/portable/page_install.h"
#include "main/portable/report.h"
#include "main/portable/texts.h"
#include "page_digest.h"
#include "portable/diag_log.h"
#include "view/loader/loader.h"
#include "view/webview.h"

namespace zelta::startup {

void RunSelfTest(const Installation& at) {
  // Only the digest is kept: for an unreadable page it is empty, which the report shows as a blank
  // hash and "html match: false".
  const std::string digest = HashOfFile(at.page).digest;
  const std::filesystem::path exe = ExecutablePath();
  std::error_code ec;
  // Report appends, so the previous run's file has to go first. With the error code overload a
  // failed removal does not throw and the run carries on.
  std::filesystem::remove(at.baseFolder / kReportFileName, ec);
  Report(at.baseFolder, SelfTestLines({
                            .time = NowRfc3339(),
                            .exe = PathText(exe),
                            .html = PathText(at.page),
                            .htmlSha256 = digest,
                            .htmlExpected = kCarriedPageSha256,
                            .baseFolder = PathText(at.baseFolder),
                        }));
}

void RunProbe(const Installation& at) {
  RunSelfTest(at);

  auto [version, err] = loader::GetInstalledVersion();
  Report(at.baseFolder,
         {RuntimeLine(version, err ? std::optional<std::string>(err->text) : std::nullopt)});

  view::Opened opened = view::webview::NewWithOptions({
      .debug = false,
      .dataPath = PathText(at.baseFolder / "webview2"),
      .autofocus = true,
      .title = kAppTitle,
      .width = 1000,
      .height = 700,
      .center = true,
  });
  // A window closed before its engine was ready ends the probe; a failing engine ends it
  // with status 1, after the lines so far.
  if (opened.outcome == engine::Embedding::kClosed) return;
  if (opened.outcome == engine::Embedding::kFailed) diag::Fatal(opened.error->text);
  view::webview* w = opened.window;
  Report(at.baseFolder, {StartLine(w != nullptr)});
  if (!w) return;

  if (ICoreWebView2_3* view3 = w->Chromium()->GetICoreWebView2_3()) {
    // An Error tests true when something failed, hence the negation for the report line.
    Error mapped = engine::Chromium::SetVirtualHostNameToFolderMapping(
        view3, kVirtualHostName, PathText(at.appFolder), COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW);
    Report(at.baseFolder, {MappingLine(!mapped)});
  } else {
    // Without the ICoreWebView2_3 interface the mapping cannot be tried, so the line gets neither
    // true nor false.
    Report(at.baseFolder, {MappingLine(std::nullopt)});
  }
  w->Destroy();
}

}  // namespace zelta::startup
