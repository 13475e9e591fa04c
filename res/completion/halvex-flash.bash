# bash completion for halvex-flash
#
# Commands, their options and the virtual controller's scenarios are read from the program's
# own --help, so the completion follows the program it completes without an edit here.

# The usage line of each command names its options; "--name WORD" takes a value in the next
# word, "--name[=WORD]" only one attached with '='. A usage line that goes on over indented
# lines beginning with '[' is one line here.
_halvex_flash_usage() {
  "$1" --help 2>/dev/null | awk '
    /^  halvex-flash [a-z]/ { if (line != "") print line; line = substr($0, 16); next }
    line != "" && /^ +\[/ { sub(/^ +/, " "); line = line $0; next }
    line != "" { print line; line = "" }
    END { if (line != "") print line }'
}

_halvex_flash_scenarios() {
  "$1" --help 2>/dev/null |
    sed -n '/^Virtual scenarios/,/^$/s/^  \([a-z0-9][a-z0-9-]*\)  .*/\1/p'
}

_halvex_flash_devices() {
  local program=$1 scenario node
  printf '%s\n' virtual socket: replay:
  for scenario in $(_halvex_flash_scenarios "$program"); do
    printf 'virtual:%s\n' "$scenario"
  done
  for node in /dev/hidraw*; do
    [[ -e $node ]] && printf '%s\n' "$node"
  done
}

# Files and folders that start with $1 and end in the extension $2, in any case (any file
# when $2 is empty).
_halvex_flash_files() {
  local cur=$1 extension=$2 path
  while IFS= read -r path; do
    if [[ -d $path ]]; then
      printf '%s\n' "$path"
    elif [[ -z $extension ]] || [[ ${path,,} == *."$extension" ]]; then
      printf '%s\n' "$path"
    fi
  done < <(compgen -f -- "$cur")
}

_halvex_flash() {
  local program=$1
  # The words up to the cursor, split at blanks only: '=' and ':' belong to the word here,
  # unlike in COMP_WORDS.
  local line=${COMP_LINE:0:COMP_POINT}
  local -a words
  read -r -a words <<<"$line"
  local cur=""
  if [[ -n $line && ! $line =~ [[:space:]]$ ]]; then
    cur=${words[${#words[@]} - 1]}
    unset 'words[${#words[@]}-1]'
  fi
  local prev=""
  ((${#words[@]} > 1)) && prev=${words[${#words[@]} - 1]}

  local usage command="" options="" valued=""
  usage=$(_halvex_flash_usage "$program")
  ((${#words[@]} > 1)) && command=${words[1]}
  if [[ -n $command ]]; then
    local command_usage
    # Every usage line of the command: flash has one for a controller and one for several.
    command_usage=$(printf '%s\n' "$usage" | sed -n "s/^${command//-/\\-} //p")
    options=$(printf '%s\n' "$command_usage" | grep -o -- '--[a-z-]*' | sort -u)
    valued=$(printf '%s\n' "$command_usage" | grep -o -- '--[a-z-]* [A-Z]' | cut -d' ' -f1)
  fi

  local -a candidates=()
  local value_of="" value=""
  if [[ $cur == --*=* ]]; then
    value_of=${cur%%=*}
    value=${cur#*=}
  elif [[ -n $prev ]] && printf '%s\n' "$valued" | grep -qx -- "$prev"; then
    value_of=$prev
    value=$cur
  fi

  if ((${#words[@]} == 1)); then
    mapfile -t candidates < <(compgen -W "$(printf '%s\n' "$usage" | cut -d' ' -f1 | sort -u) --help" \
      -- "$cur")
  elif [[ -n $value_of ]]; then
    case $value_of in
      --device)
        if [[ $value == socket:* ]]; then
          mapfile -t candidates < <(_halvex_flash_files "${value#socket:}" "" |
            sed 's/^/socket:/')
        elif [[ $value == replay:* ]]; then
          mapfile -t candidates < <(_halvex_flash_files "${value#replay:}" "" |
            sed 's/^/replay:/')
        else
          mapfile -t candidates < <(compgen -W "$(_halvex_flash_devices "$program")" \
            -- "$value")
        fi
        ;;
      --log | --record)
        compopt -o filenames 2>/dev/null
        mapfile -t candidates < <(_halvex_flash_files "$value" "")
        ;;
      --log-dir)
        compopt -o filenames 2>/dev/null
        mapfile -t candidates < <(compgen -d -- "$value")
        ;;
    esac
    [[ $cur == --*=* ]] && candidates=("${candidates[@]/#/$value_of=}")
  elif [[ $cur == -* ]]; then
    mapfile -t candidates < <(compgen -W "$options --help" -- "$cur")
  else
    # Quoting and a '/' after folders, as for any file name.
    compopt -o filenames 2>/dev/null
    case $command in
      info | flash | station) mapfile -t candidates < <(_halvex_flash_files "$cur" dat) ;;
      explain) mapfile -t candidates < <(_halvex_flash_files "$cur" txt) ;;
      sample-image) mapfile -t candidates < <(_halvex_flash_files "$cur" "") ;;
    esac
  fi

  # Readline replaces only the text after the last word-break character ('=' and ':' are
  # among them by default), so each candidate loses what comes before it.
  local index break_at=-1
  for ((index = ${#cur} - 1; index >= 0; index--)); do
    if [[ ${cur:index:1} != [[:space:]] && $COMP_WORDBREAKS == *"${cur:index:1}"* ]]; then
      break_at=$index
      break
    fi
  done
  if ((break_at >= 0)); then
    candidates=("${candidates[@]#"${cur:0:break_at + 1}"}")
  fi
  COMPREPLY=("${candidates[@]}")
}

complete -F _halvex_flash halvex-flash
