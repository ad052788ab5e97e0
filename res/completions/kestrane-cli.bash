# bash completion for kestrane-cli: its options, the values of --css and --follow, HTML files for the pages and
# the output, and folders for --root.

_kestrane_cli() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null 2>&1; then
    _init_completion || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
  fi

  # Every option of kestrane-cli --help (a test holds this line to it).
  local options='-h --help -o --output --toc --css --resolve-links --follow --page-breaks --embed --keep-chrome --remove --root --files-from --include --exclude --json --strict --threads -q --quiet -v --verbose --version'

  case $prev in
    -h | --help | --version)
      return
      ;;
    --css)
      mapfile -t COMPREPLY < <(compgen -W 'internal external' -- "$cur")
      return
      ;;
    --follow)
      # next, or a number of levels deep.
      mapfile -t COMPREPLY < <(compgen -W 'next 1 2 3 4 5 6 7 8 9' -- "$cur")
      return
      ;;
    --files-from | --json)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      compopt -o filenames 2>/dev/null
      return
      ;;
    --include | --exclude | --remove)
      return
      ;;
    --threads)
      mapfile -t COMPREPLY < <(compgen -W '1 2 4 8 16' -- "$cur")
      return
      ;;
    --root)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      compopt -o filenames 2>/dev/null
      return
      ;;
    -o | --output | --toc)
      _kestrane_cli_html_files
      return
      ;;
  esac

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return
  fi
  _kestrane_cli_html_files
}

# HTML pages and the folders that lead to them.
_kestrane_cli_html_files() {
  local name
  COMPREPLY=()
  while IFS= read -r name; do
    if [[ -d $name ]]; then
      COMPREPLY+=("$name")
    else
      case ${name,,} in *.htm | *.html | *.xhtml | *.shtml) COMPREPLY+=("$name") ;; esac
    fi
  done < <(compgen -f -- "$cur")
  compopt -o filenames 2>/dev/null
}

complete -F _kestrane_cli kestrane-cli
