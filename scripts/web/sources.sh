# Sourced by scripts/web.sh: fetch_source PKG DEST unpacks Debian's source package PKG into DEST.
# The source lines are derived from the machine's own apt sources (the Debian archive's entries,
# with "deb" turned into "deb-src"), in a private apt state under $WEB_APT, so the machine's own
# apt configuration is left as it was.

web_apt_setup() {
  mkdir -p "$WEB_APT/lists/partial" "$WEB_APT/archives/partial"
  list="$WEB_APT/sources.list"
  : >"$list.new"
  # One-line entries: "deb [options] URI suite components" becomes "deb-src ...".
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]\(.*\/debian\(-security\)\{0,1\}\/\{0,1\}[[:space:]].*\)$/deb-src \1/p' "$f" >>"$list.new"
  done
  # deb822 stanzas signed by the Debian archive key: each one's URIs x Suites x Components.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && signed ~ /debian-archive-keyring/) {
          nu = split(uris, u, " "); ns = split(suites, s, " ")
          for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++)
            printf "deb-src [signed-by=%s] %s %s %s\n", signed, u[i], s[j], comps
        }
        types = uris = suites = comps = signed = ""
      }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      { key = $1; sub(/:$/, "", key); $1 = ""; sub(/^ /, "")
        if (key == "Types") types = $0; else if (key == "URIs") uris = $0
        else if (key == "Suites") suites = $0; else if (key == "Components") comps = $0
        else if (key == "Signed-By") signed = $0 }
      END { flush() }' "$f" >>"$list.new"
  done
  if [ ! -s "$list.new" ]; then
    echo "web: found no Debian archive entry in the apt sources to derive source lines from" >&2
    exit 1
  fi
  mv "$list.new" "$list"
  WEB_APT_OPTS="-o Dir::Etc::SourceList=$list -o Dir::Etc::SourceParts=/dev/null -o Dir::State::Lists=$WEB_APT/lists \
-o Dir::Cache::Archives=$WEB_APT/archives -o Dir::State::Status=/var/lib/dpkg/status -o Debug::NoLocking=1"
  # shellcheck disable=SC2086
  apt-get $WEB_APT_OPTS update -qq
}

# The version of a source package that apt would fetch (the key of its cache entry).
# The versions of a source package, newest first.
source_versions() {
  # shellcheck disable=SC2086
  apt-cache $WEB_APT_OPTS showsrc "$1" | awk '/^Version:/ { print $2 }' | sort -u | while read -r v; do
    echo "$v"
  done | {
    # Insertion into a newest-first list by dpkg's own comparison.
    out=""
    while read -r v; do
      new="" placed=""
      for o in $out; do
        if [ -z "$placed" ] && dpkg --compare-versions "$v" gt "$o"; then new="$new $v"; placed=1; fi
        new="$new $o"
      done
      [ -n "$placed" ] || new="$new $v"
      out=$new
    done
    for v in $out; do echo "$v"; done
  }
}

# fetch_source PKG DEST: unpacks the newest version of PKG that the archive still serves (a
# security update's files can be gone from a mirror while its index names them) and prints the
# version it got.
fetch_source() {
  pkg=$1 dest=$2
  work="$dest.fetch"
  for version in $(source_versions "$pkg"); do
    rm -rf "$work" && mkdir -p "$work"
    # shellcheck disable=SC2086
    if (cd "$work" && apt-get $WEB_APT_OPTS source -qq "$pkg=$version" >/dev/null 2>&1); then
      dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
      if [ -n "$dir" ]; then
        rm -rf "$dest" && mv "$dir" "$dest" && rm -rf "$work"
        echo "$version"
        return 0
      fi
    fi
  done
  rm -rf "$work"
  echo "web: could not fetch the source package $pkg" >&2
  return 1
}
