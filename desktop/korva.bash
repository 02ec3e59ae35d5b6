# Bash completion for korva and its tools.

_korva() {
    local cur prev
    _init_completion || return
    case $prev in
        --data-dir | --frames)
            _filedir -d
            return ;;
        --frame-hashes | --timeline | --trace-ports | --wav | --record)
            _filedir
            return ;;
        --gus-port)
            COMPREPLY=($(compgen -W '220 240 none' -- "$cur"))
            return ;;
        --free-memory | --rate | --power-off-after | --record-size)
            return ;;
    esac
    # Every option korva's --help lists.
    COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
}
complete -F _korva korva

_korva_archive() {
    local cur prev words cword
    _init_completion || return
    if [ "$cword" -eq 1 ]; then
        COMPREPLY=($(compgen -W 'list extract pack sheet icon --help' -- "$cur"))
    else
        _filedir
    fi
}
complete -F _korva_archive korva-archive

_korva_module() {
    local cur prev words cword
    _init_completion || return
    if [ "$cword" -eq 1 ]; then
        COMPREPLY=($(compgen -W 'render info --help' -- "$cur"))
    elif [[ $cur == -* && ${words[1]} == render ]]; then
        COMPREPLY=($(compgen -W '--ticks-per-row --loop --seconds --rate --trace-ports' -- "$cur"))
    else
        _filedir
    fi
}
complete -F _korva_module korva-module
complete -d korva-data
