#!/usr/bin/env bash
# Fails, naming file and line, when code in the given folders spells a language text by its section and key
# numbers instead of a constant of core/language/text_ids.h (the one file where the numbers are written).
# Usage: no_numeric_text_ids.sh SOURCE_ROOT FOLDER...
set -u
root=$1
shift
cd "$root" || exit 2
for folder in "$@"; do
  [ -d "$folder" ] || { echo "no folder $root/$folder"; exit 2; }
done

# A text call whose first argument is a number, a literal {section, key} handed to Text, or a TTextId
# written with numbers.
calls='\b(GetLangText|GetLangTextReplace|LogText|Text|TextReplace)\(\s*[0-9]'
pairs='\b(Text|TextReplace)\([^;]*\{\s*[0-9]+\s*,\s*[0-9]+\s*\}'
ids='\bTTextId(\s+\w+)?\s*\{\s*[0-9]'
hits=$(grep -rnE --include='*.cpp' --include='*.h' --exclude=text_ids.h "$calls|$pairs|$ids" -- "$@")
case $? in
  0) ;;
  1) echo "no text ids spelled as numbers in: $*"; exit 0 ;;
  *) exit 2 ;;
esac
printf '%s\n' "$hits"
echo "$(printf '%s\n' "$hits" | wc -l) text ids spelled as numbers; name them in core/language/text_ids.h"
exit 1
