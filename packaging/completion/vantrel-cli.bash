# bash completion for vantrel-cli

_vantrel_cli() {
    local cur prev words cword
    _init_completion || return

    case $prev in
        --data-dir | --root)
            _filedir -d
            return
            ;;
        --target)
            _filedir
            return
            ;;
        --adapter)
            COMPREPLY=($(compgen -W 'DS9097E DS9097U DS1410E DS1490 W1' -- "$cur"))
            return
            ;;
        --port)
            COMPREPLY=($(compgen -W '1 2 3 4' -- "$cur"))
            return
            ;;
        --scale)
            COMPREPLY=($(compgen -W 'C F K' -- "$cur"))
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W 'txt csv html' -- "$cur"))
            return
            ;;
        --sort)
            COMPREPLY=($(compgen -W '0 1 2 3 4 5 6 7' -- "$cur"))
            return
            ;;
        -o)
            _filedir
            return
            ;;
        --duration | --name | --family | --id | --from | --to | --from-item | --to-item)
            return
            ;;
    esac

    # The command is the first word that is neither an option nor an option's value.
    local i command="" sub=""
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --data-dir | --root | --target | --adapter | --port | --scale | --duration) ((i++)) ;;
            -*) ;;
            *)
                if [[ -z $command ]]; then
                    command=${words[i]}
                elif [[ -z $sub ]]; then
                    sub=${words[i]}
                fi
                ;;
        esac
    done

    local options='--data-dir --adapter --port --target --scale --json --help --version'
    case $command in
        "")
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "$options" -- "$cur"))
            else
                COMPREPLY=($(compgen -W 'search read limits switch log journal monitor replace health doctor web-password' -- "$cur"))
            fi
            ;;
        log)
            case $sub in
                "") COMPREPLY=($(compgen -W 'dump stats export' -- "$cur")) ;;
                dump)
                    if [[ $cur == -* ]]; then
                        COMPREPLY=($(compgen -W '--sort --desc --name --family --id --from --to' -- "$cur"))
                    else
                        _filedir
                    fi
                    ;;
                export)
                    if [[ $cur == -* ]]; then
                        COMPREPLY=($(compgen -W '--format --from-item --to-item -o' -- "$cur"))
                    else
                        _filedir
                    fi
                    ;;
                *) _filedir ;;
            esac
            ;;
        journal) _filedir ;;
        switch)
            [[ -n $sub ]] && COMPREPLY=($(compgen -W 'on off state' -- "$cur"))
            ;;
        monitor) COMPREPLY=($(compgen -W "--duration $options" -- "$cur")) ;;
        health) COMPREPLY=($(compgen -W "--reset $options" -- "$cur")) ;;
        doctor) COMPREPLY=($(compgen -W "--root $options" -- "$cur")) ;;
        *) [[ $cur == -* ]] && COMPREPLY=($(compgen -W "$options" -- "$cur")) ;;
    esac
} && complete -F _vantrel_cli vantrel-cli
