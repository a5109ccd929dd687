# bash completion for project-setup and its config command: options, config's commands,
# directive names, and directories for the level options. It needs none of bash-completion's
# helpers, so it also works sourced on its own.

_project_setup_directives="ppt exclude_ppt include_ppt use_library_ppt merge_ppt match_case_sensitive_ptf"
_project_setup_switches="ON OFF"

# A word as the shell will pass it: a leading ~/ is the home directory.
_project_setup_path() {
    case $1 in
        \~) printf '%s' "$HOME" ;;
        \~/*) printf '%s' "$HOME/${1#\~/}" ;;
        *) printf '%s' "$1" ;;
    esac
}

# The directive names of GLOBAL, and every PROGRAM.directive that a level of the project
# named by the level options sets (asked of the program itself; nothing when that fails).
_project_setup_names() {
    local program=$1 line name
    shift
    local -A seen=()
    local names=()
    for name in $_project_setup_directives; do
        seen[$name]=1
        names+=("$name")
    done
    while IFS= read -r line; do
        [[ $line =~ ^([A-Za-z0-9_]+)\.([A-Za-z0-9_]+)\ =\  ]] || continue
        if [[ ${BASH_REMATCH[1]} == GLOBAL ]]; then
            name=${BASH_REMATCH[2]}
        else
            name=${BASH_REMATCH[1]}.${BASH_REMATCH[2]}
        fi
        [[ -n ${seen[$name]:-} ]] && continue
        seen[$name]=1
        names+=("$name")
    done < <("$program" config "$@" list 2>/dev/null </dev/null)
    printf '%s\n' "${names[@]}"
}

# COMPREPLY: the words of $1 that begin with $2.
_project_setup_reply() {
    mapfile -t COMPREPLY < <(compgen -W "$1" -- "$2")
}

_project_setup() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # "--project=dir" comes as three words, "=" the middle one.
    if [[ $prev == "=" ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == "=" ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        cur=
    fi
    COMPREPLY=()

    local level_options="--project --project-name --install --site --user --expand"
    case $prev in
        --project | --install | --site | --user)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return 0
            ;;
        --module | --screenshot | --log | --widget-map)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return 0
            ;;
        --project-name | --default)
            return 0
            ;;
    esac

    if [[ ${COMP_WORDS[1]:-} != config ]] || ((COMP_CWORD == 1)); then
        local window_options="$level_options --module --screenshot --log --widget-map --help"
        if [[ $cur == -* ]]; then
            _project_setup_reply "$window_options" "$cur"
        elif ((COMP_CWORD == 1)); then
            _project_setup_reply "config" "$cur"
        fi
        return 0
    fi

    # config: what comes before the word being completed.
    local i word command='' name='' after_dashes=0 arguments=0
    local levels=()
    for ((i = 2; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if ((after_dashes)) || [[ $word != -* ]]; then
            if [[ -z $command ]]; then
                command=$word
            else
                ((arguments == 0)) && name=$word
                arguments=$((arguments + 1))
            fi
            continue
        fi
        case $word in
            --) after_dashes=1 ;;
            --project | --project-name | --install | --site | --user)
                if [[ ${COMP_WORDS[i + 1]:-} == "=" ]]; then
                    levels+=("$word" "$(_project_setup_path "${COMP_WORDS[i + 2]:-}")")
                    i=$((i + 2))
                else
                    levels+=("$word" "$(_project_setup_path "${COMP_WORDS[i + 1]:-}")")
                    i=$((i + 1))
                fi
                ;;
            --expand) levels+=("$word") ;;
            --default) i=$((i + 1)) ;;
        esac
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            _project_setup_reply "$level_options --help" "$cur"
        else
            _project_setup_reply "get list set append unset reset" "$cur"
        fi
        return 0
    fi
    if [[ $cur == -* ]] && ! ((after_dashes)) && ((arguments == 0)); then
        local options=
        case $command in
            get) options="--json --show-origin -z --null --default" ;;
            list) options="--json --show-origin -z --null" ;;
            set | append | unset | reset) options="--user-level --dry-run -q --quiet" ;;
        esac
        _project_setup_reply "$options --help --" "$cur"
        return 0
    fi
    case $command in
        get | set | append | unset | reset)
            if ((arguments == 0)); then
                _project_setup_reply "$(_project_setup_names "$(_project_setup_path "${COMP_WORDS[0]}")" "${levels[@]}")" "$cur"
            elif [[ $command == set || $command == append ]]; then
                case ${name,,} in
                    use_library_ppt | merge_ppt | match_case_sensitive_ptf | global.use_library_ppt | global.merge_ppt | global.match_case_sensitive_ptf)
                        if ((arguments == 1)); then
                            _project_setup_reply "$_project_setup_switches" "$cur"
                        fi
                        ;;
                esac
            fi
            ;;
    esac
    return 0
}

complete -F _project_setup project-setup
