// Input of the no_action_name_literals check: lines 3 to 6 spell an action name as a string, the rest must pass.
void Sample() {
  Action(QStringLiteral("ActionBurn"))->setEnabled(false);
  const bool help = name == QLatin1String("ActionHelp");
  static const char* const kGroup[] = {kActionRename, "ActionNewFolder"};
  enable("ActionCutomizeToolBarEasy", true);
  Action(kActionBurn)->setEnabled(false);
  menu->setObjectName(QStringLiteral("MenuHelp"));
  window.Actions = QStringLiteral("Actions");
  // A comment may name ActionBurn.
}
