/*
 * Puts together the text a finished run prints, turning code page 437 names and tags into UTF-8 on
 * the way. UndoReportText joins the pieces; RequestsWentText opens with its own blank line and
 * ends with a line end, so a report can append it as it is.
 */
#include "app/run_report.h"

#include "mailer/areafix.h"
#include "screen/cp437.h"

std::string RequestsWentText(const RequestsWent& Went) {
  // Without request lines the netmail paragraphs are dropped too, even when a message name is set.
  if (Went.Lines.empty()) return {};
  const std::string Uplink = Cp437TextAsUtf8(Went.Uplink);
  std::string Text = Went.InRequestFile
                         ? "\nFor the uplink " + Uplink + ", written to " + AreafixRequestName() + ":\n"
                         : "\nFor the uplink " + Uplink + ", taken off the end of " + AreafixRequestName() + ":\n";
  for (const std::string& Line : Went.Lines) Text += "  " + Cp437TextAsUtf8(Line) + "\n";
  if (!Went.NetmailName.empty())
    Text += "Also sent as netmail to " + Cp437TextAsUtf8(Went.NetmailTo) + ":\n  " + Went.NetmailName + "\n";
  if (!Went.WithdrawnName.empty())
    Text += "The run's netmail request had not been sent yet: taken back:\n  " + Went.WithdrawnName + "\n";
  return Text;
}

std::string RunConferencesText(const UndoPlan& Plan) {
  // NewCount is one past the last conference: counts 40 and 43 give "conferences 40 to 42", 36 and
  // 37 give "conference 36".
  const int Last = Plan.NewCount - 1;
  if (Last <= Plan.OldCount) return "conference " + std::to_string(Plan.OldCount);
  return "conferences " + std::to_string(Plan.OldCount) + " to " + std::to_string(Last);
}

std::string ConferencesTakenAwayText(const UndoPlan& Plan) {
  std::string Text = RunConferencesText(Plan) + " taken away";
  // Works only while RunConferencesText starts with a lower-case "c" in both its forms.
  Text[0] = 'C';
  return Text;
}

std::string UndoReportText(const UndoPlan& Plan, const RequestsWent& Went) {
  std::string Text = "Done. The undo took the last run away again:\n\n";
  Text += ConferencesTakenAwayText(Plan) + ", and their bits in every user record.\n";
  if (!Plan.RequestedTags.empty()) {
    Text += "\nArea lines taken out of AREAS.BBS:\n";
    for (const std::string& Tag : Plan.RequestedTags) Text += "  " + Cp437TextAsUtf8(Tag) + "\n";
  }
  if (!Plan.RenumberedTags.empty()) {
    Text += "\nPassthrough lines of AREAS.BBS that lost their number again:\n";
    for (const std::string& Tag : Plan.RenumberedTags) Text += "  " + Cp437TextAsUtf8(Tag) + "\n";
  }
  // Adds nothing, not even a blank line, when the run requested nothing.
  Text += RequestsWentText(Went);
  Text += "\nThe run's backups (*.ACF) are deleted: put back, they would bring the run back.\n";
  return Text;
}
