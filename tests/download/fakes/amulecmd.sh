#!/bin/sh
# A pretended amulecmd talking to a pretended aMule whose state lives in STATE.
S='@STATE@'
PATH=/usr/bin:/bin
n=$(( $(cat "$S/count" 2>/dev/null || echo 0) + 1 ))
echo "$n" > "$S/count"
R="$S/run$n"
mkdir "$R"
for a in "$@"; do printf '%s\n' "$a"; done > "$R/args"
{ echo "HOME=$HOME"; echo "LC_ALL=${LC_ALL-}"; echo "LANGUAGE=${LANGUAGE-(unset)}"; } > "$R/env"
cat "$HOME/.aMule/remote.conf" > "$R/settings" 2>/dev/null
stat -c '%a' "$HOME" "$HOME/.aMule/remote.conf" > "$R/modes" 2>/dev/null
: > "$R/input"
echo "This is amulecmd 2.3.3"
echo
echo "Creating client..."
if [ -e "$S/down" ]; then echo "Connection Failed. Unable to connect to localhost:4712"; exit 0; fi
pass=$(sed -n 's/^Password=//p' "$HOME/.aMule/remote.conf" 2>/dev/null)
if [ -z "$pass" ]; then printf 'Enter password for mule connection: '; IFS= read -r pass; fi
if [ "$pass" != "$(cat "$S/password")" ]; then
  echo "External Connection: Access denied because: Authentication failed: wrong password."
  echo "Connection Failed. Unable to connect to localhost:4712"
  exit 0
fi
echo "Succeeded! Connection established to aMule 2.3.3"
answer() {
  case "$1" in
  "add "*)
    link=${1#add }
    hash=$(printf '%s' "$link" | cut -d'|' -f5)
    if [ ${#hash} -ne 32 ] || grep -qxF "$hash" "$S/refuse" 2>/dev/null; then
      echo " > Request failed with the following error: Invalid link or already on list."
      return
    fi
    echo " > Operation was successful."
    lost=$(grep -cxF "$hash" "$S/lost" 2>/dev/null)
    lose=$(grep -cxF "$hash" "$S/lose" 2>/dev/null)
    if [ "${lost:-0}" -lt "${lose:-0}" ]; then echo "$hash" >> "$S/lost"; return; fi
    grep -qxF "$hash" "$S/list" 2>/dev/null || echo "$hash" >> "$S/list"
    ;;
  "show dl")
    if [ -e "$S/list" ]; then
      while IFS= read -r h; do
        echo " > $h file-$h.avi"
        printf ' > \t [0.0%%]    0/   0          - Waiting - 001.part.met - Auto [Hi]\n'
      done < "$S/list"
    fi
    ;;
  *) echo " > Syntax error!" ;;
  esac
}
if [ "$1" = "-c" ]; then answer "$2"; exit 0; fi
echo
echo "---------------------------------------"
echo "|          aMule text client          |"
echo "---------------------------------------"
echo
echo "Use 'Help' for command list"
echo
while IFS= read -r line; do
  printf '%s\n' "$line" >> "$R/input"
  # Input lines are cut at 2047 bytes, which spoils a longer link.
  line=$(printf '%s' "$line" | head -c 2047)
  printf 'aMulecmd$ %s\n' "$line"
  answer "$line"
done
printf 'aMulecmd$ \nOk, exiting aMulecmd...\n'
