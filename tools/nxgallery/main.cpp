// nxgallery: shows one of the wizard's building blocks in a real window, for
// the tests that drive them under Xvfb and for looking at them.
//
//   nxgallery link WIDTH TEXT          a HyperTextLink WIDTH pixels wide; prints
//                                      "link X Y" (screen coordinates of the
//                                      middle of each word of each link) once it
//                                      is painted, and "opened ADDRESS" for every
//                                      link opened (through the click counter
//                                      of NEBRIX_SERVICE_CONFIG in the browser)
//   nxgallery message yesno|ok [no]    a message box (default No with "no");
//                                      prints the button pressed
//   nxgallery task [VERIFICATION [checked]]
//                                      the migration question's task dialog
//                                      (with a verification box when given,
//                                      checked at first with "checked", and
//                                      the window icon 128); prints "width-du
//                                      N", "verification shown|hidden", "icons
//                                      N", then "callback ID after the loop"
//                                      (or "inside a loop") and "result ID
//                                      CHECKED"
//
// The window closes 1.5 seconds after the first link opened, or after 30
// seconds.
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <cstdio>
#include <string>

#include "app/service_config.h"
#include "app/services.h"
#include "auth/click_redirect.h"
#include "platform/gui_session.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "ui/hyper_text_link_wx.h"
#include "ui/look_wx.h"
#include "ui/task_dialog_wx.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: nxgallery link WIDTH TEXT | nxgallery message yesno|ok [no] | nxgallery task [VERIFICATION [checked]]\n");
  return 2;
}

void Print(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

int ShowLink(int width, const std::wstring& text) {
  const app::Services services = app::MakeServices(app::LoadServiceConfig());
  auto* frame = new wxFrame(nullptr, wxID_ANY, "nxgallery", wxPoint(0, 0), wxSize(width + 40, 200));
  frame->SetBackgroundColour(ui::PageBackground());
  const std::wstring clickHost = services.config.clickHost;
  auto* link = new ui::HyperTextLink(frame, wxID_ANY, text, [frame, clickHost](const std::wstring& address) {
    Print("opened " + platform::ToUtf8(address));
    auth::OpenInBrowser(address, clickHost);
    // Open a little longer, so that a second opening of the same click shows.
    static wxTimer closing;
    closing.Bind(wxEVT_TIMER, [frame](wxTimerEvent&) { frame->Close(true); });
    if (!closing.IsRunning()) closing.StartOnce(1500);
  });
  link->SetSize(20, 20, width, 150);
  bool reported = false;
  link->Bind(wxEVT_PAINT, [link, &reported](wxPaintEvent& event) {
    event.Skip();
    if (reported) return;
    reported = true;
    link->CallAfter([link] {
      for (std::size_t s = 0; s < link->segments().size(); ++s) {
        for (const auto& r : link->flow().wordRects[s]) {
          if (!link->segments()[s].link) continue;
          const wxPoint at = link->ClientToScreen(wxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
          Print("link " + std::to_string(at.x) + " " + std::to_string(at.y));
        }
      }
      Print("painted");
    });
  });
  frame->Show();
  wxTimer timeout;
  timeout.Bind(wxEVT_TIMER, [frame](wxTimerEvent&) { frame->Close(true); });
  timeout.StartOnce(30'000);
  frame->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) {
    platform::QuitGuiLoop();
    event.Skip();
  });
  platform::RunGuiLoop();
  return 0;
}

int ShowTask(const std::wstring& verification, bool checked) {
  namespace task = ui::NxTaskDialog;
  auto dialog = task::Dialog::Create({task::Button{task::Dialog::kCancel, 1700, true, false, 25},
                                      task::Button{11, 1701, false, false, 25}},
                                     L"", L"Replace both earlier clients?");
  dialog->SetVerification(verification, checked);
  dialog->SetIconId(128);
  dialog->SetResultCallback([](const std::shared_ptr<task::Dialog>&, int commandId, bool) {
    // Where the callback runs: after the dialog's own loop has ended.
    Print(std::string("callback ") + std::to_string(commandId) +
          (wxEventLoopBase::GetActive() == nullptr ? " after the loop" : " inside a loop"));
  });
  wxTimer report;
  report.Bind(wxEVT_TIMER, [&dialog](wxTimerEvent&) {
    if (wxDialog* window = dialog->window()) {
      const wxSize du = window->ConvertPixelsToDialog(window->GetClientSize());
      Print("width-du " + std::to_string(du.GetWidth()));
      bool shown = false;
      for (wxWindow* child : window->GetChildren()) {
        if (child->GetId() == 102) shown = child->IsShown();
      }
      Print(std::string("verification ") + (shown ? "shown" : "hidden"));
      Print(std::string("icons ") + std::to_string(window->GetIcons().GetIconCount()));
    }
  });
  report.StartOnce(300);
  const task::Result result = task::Dialog::ShowModal(nullptr, dialog);
  Print("result " + std::to_string(result.commandId) + " " + (result.verificationChecked ? "true" : "false"));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string mode = argv[1];
  if (!platform::StartGui()) {
    std::fprintf(stderr, "nxgallery: no display\n");
    return 1;
  }
  if (mode == "task") {
    return ShowTask(argc > 2 ? platform::FromUtf8(argv[2]) : L"", argc > 3 && std::string(argv[3]) == "checked");
  }
  if (mode == "link" && argc == 4) return ShowLink(std::atoi(argv[2]), platform::FromUtf8(argv[3]));
  if (mode == "message" && argc >= 3) {
    platform::MessageOptions options;
    options.icon = platform::MessageIcon::Error;
    options.buttons = std::string(argv[2]) == "yesno" ? platform::MessageButtons::YesNo : platform::MessageButtons::Ok;
    options.defaultButton = argc > 3 && std::string(argv[3]) == "no" ? platform::MessageResult::No
                                                                        : platform::MessageResult::Yes;
    const auto answer = platform::ShowMessageBox(L"Would you like to send a bug report?", L"nxgallery question", options);
    Print(answer == platform::MessageResult::Yes ? "Yes" : answer == platform::MessageResult::No ? "No" : "Ok");
    return 0;
  }
  return Usage();
}
