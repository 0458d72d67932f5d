#!/usr/bin/env bash
# Fails, naming file and line, when code in the given folders spells out what has a name of its own:
#   text    a language text by its section and key numbers instead of a constant of core/language/text_ids.h
#   action  a command's object name ("ActionBurn") as a string instead of a constant of app/src/action_table.h
# The file that holds the names is the one place where they are spelled out.
# Usage: no_spelled_ids.sh text|action SOURCE_ROOT FOLDER...
set -u
kind=$1
root=$2
shift 2
case $kind in
  text)
    # A text call whose first argument is a number, or a choice between two numbers, a literal
    # {section, key} handed to Text, or a TTextId written with numbers.
    calls='\b(GetLangText|GetLangTextReplace|LogText|Text|TextReplace)\(\s*([0-9]|[^();]*\?\s*[0-9]+\s*:)'
    pairs='\b(Text|TextReplace)\([^;]*\{\s*[0-9]+\s*,\s*[0-9]+\s*\}'
    ids='\bTTextId(\s+\w+)?\s*\{\s*[0-9]'
    pattern="$calls|$pairs|$ids"
    home=text_ids.h
    what='text ids spelled as numbers; name them in core/language/text_ids.h'
    ;;
  action)
    pattern='"Action[A-Z][A-Za-z]*"'
    home=action_table.h
    what='action names spelled as strings; name them in app/src/action_table.h'
    ;;
  *) echo "unknown kind $kind"; exit 2 ;;
esac
cd "$root" || exit 2
for folder in "$@"; do
  [ -d "$folder" ] || { echo "no folder $root/$folder"; exit 2; }
done

hits=$(grep -rnE --include='*.cpp' --include='*.h' --exclude="$home" "$pattern" -- "$@")
case $? in
  0) ;;
  1) echo "no ${what%%;*} in: $*"; exit 0 ;;
  *) exit 2 ;;
esac
printf '%s\n' "$hits"
echo "$(printf '%s\n' "$hits" | wc -l) $what"
exit 1
