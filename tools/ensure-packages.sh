# Sourced by ./run and ./run-tests: makes sure the Debian packages named in "$@" are installed.
# As root it installs what is missing with apt-get; otherwise it names the command and stops.
ensure_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}" >&2
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq >&2 && apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2 && return 0
        echo "apt-get could not install: ${missing[*]}" >&2
        return 1
    fi
    echo "Missing packages. Install them with:" >&2
    echo "    sudo apt-get install -y ${missing[*]}" >&2
    return 1
}
