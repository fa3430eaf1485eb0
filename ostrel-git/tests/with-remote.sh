#!/bin/sh
# with-remote.sh COMMAND...: runs COMMAND beside a throw-away https git remote and inside a private session
# bus with an unlocked throw-away keyring, all under a temporary home that is removed afterwards.
# The remote is lighttpd with git http-backend on 127.0.0.1 at a random port, its certificate made for
# "localhost" by a certificate authority of its own, basic auth for one user. COMMAND finds it in:
#   TEST_GIT_URL       https://localhost:PORT/git/vault.git (a repository with a few commits)
#   TEST_GIT_BIG       the same server's /stall/big.git: a 1.2 MB pack, cut off after 150 kB (then silent)
#   TEST_GIT_MOVED     /moved/vault.git, redirected to the same repository at a second port (TEST_GIT_PORT2)
#   TEST_GIT_DROP      https://localhost:PORT/drop: the repositories as under /git, but a push's pack is
#                      taken in and never answered (the connection ends without a reply)
#   TEST_GIT_BRIEF     https://localhost:PORT3/git: the repositories as under /git, on a port that closes a
#                      kept connection after 1 s without a request (a stock server's keep-alive, shortened)
#   TEST_GIT_USER, TEST_GIT_PASSWORD, TEST_GIT_LOG (the access log: port, method, path, status and the
#   Authorization header), TEST_GIT_REPOS (the server's folder of bare repositories),
#   QUONDEL_TEST_GIT_CA (the authority) and TEST_GIT_OTHER_CA (an unrelated one).
# Needs lighttpd, git, openssl, dbus-run-session and gnome-keyring-daemon; COMMAND's status is passed on.
set -eu

T=$(mktemp -d "${TMPDIR:-/tmp}/quondel-remote-XXXXXX")
LPID=
cleanup() {
    if [ -n "$LPID" ]; then kill "$LPID" 2>/dev/null || true; wait "$LPID" 2>/dev/null || true; fi
    rm -rf "$T"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

for tool in /usr/sbin/lighttpd git openssl dbus-run-session gnome-keyring-daemon; do
    command -v "$tool" >/dev/null 2>&1 || { echo "with-remote.sh: $tool is missing" >&2; exit 2; }
done

mkdir -p "$T/repos" "$T/home/data" "$T/run" "$T/www" "$T/seed" "$T/big"
chmod 700 "$T/run"
cd "$T"

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1" 2>/dev/null; }
key ca.key
openssl req -x509 -new -key ca.key -days 2 -subj "/CN=Quondel test CA" -out ca.pem 2>/dev/null
key other.key
openssl req -x509 -new -key other.key -days 2 -subj "/CN=Unrelated CA" -out other.pem 2>/dev/null
key server.key
openssl req -new -key server.key -subj "/CN=localhost" -out server.csr 2>/dev/null
printf 'subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n' >ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile ext \
    -out server.pem 2>/dev/null

g() {
    env -i PATH=/usr/bin:/bin HOME="$T/home" GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=Ann \
        GIT_AUTHOR_EMAIL=ann@example.org GIT_COMMITTER_NAME=Ann GIT_COMMITTER_EMAIL=ann@example.org \
        git "$@" >/dev/null 2>&1
}
g init -q --bare -b main repos/vault.git
g init -q -b main seed
for n in 1 2 3; do echo "note $n" >"seed/n$n.md"; g -C seed add .; g -C seed commit -qm "note $n"; done
g -C seed push -q "$T/repos/vault.git" main
g init -q --bare -b main repos/big.git
g init -q -b main big
head -c 1200000 /dev/urandom >big/noise.bin
g -C big add .
g -C big commit -qm noise
g -C big push -q "$T/repos/big.git" main

printf 'alice:s3cret-pw\n' >users
# Sends the first 150 kB of a pack and then nothing: a remote that stops answering mid-transfer.
cat >stall.sh <<'SH'
#!/bin/sh
if [ "$REQUEST_METHOD" = POST ]; then
    f=$(mktemp)
    /usr/lib/git-core/git-http-backend >"$f"
    head -c 150000 "$f"
    rm -f "$f"
    exec sleep 30
fi
exec /usr/lib/git-core/git-http-backend
SH
chmod +x stall.sh
# Answers a push's request for the references, and ends its pack's request without a reply.
cat >drop.sh <<'SH'
#!/bin/sh
if [ "$REQUEST_METHOD" = POST ]; then
    cat >/dev/null
    exit 1
fi
exec /usr/lib/git-core/git-http-backend
SH
chmod +x drop.sh

start() {
    PORT=$(shuf -i 20000-60999 -n 1)
    PORT2=$((PORT + 1))
    PORT3=$((PORT + 2))
    cat >lighttpd.conf <<CONF
server.modules = ( "mod_access", "mod_alias", "mod_setenv", "mod_redirect", "mod_auth", "mod_authn_file",
                   "mod_cgi", "mod_openssl", "mod_accesslog" )
server.document-root = "$T/www"
server.bind = "127.0.0.1"
server.port = $PORT
server.errorlog = "$T/error.log"
server.stream-response-body = 2
server.feature-flags = ( "auth.delay-invalid-creds" => "disable" )
ssl.engine = "enable"
ssl.pemfile = "$T/server.pem"
ssl.privkey = "$T/server.key"
\$SERVER["socket"] == "127.0.0.1:$PORT2" { ssl.engine = "enable" }
\$SERVER["socket"] == "127.0.0.1:$PORT3" { ssl.engine = "enable" server.max-keep-alive-idle = 1 }
accesslog.filename = "$T/access.log"
accesslog.format = "%p %m %U %s auth=%{Authorization}i"
alias.url = ( "/git" => "/usr/lib/git-core/git-http-backend", "/stall" => "$T/stall.sh", "/drop" => "$T/drop.sh" )
\$HTTP["url"] =~ "^/moved/" { url.redirect = ( "^/moved/(.*)" => "https://localhost:$PORT2/git/\$1" ) }
\$HTTP["url"] =~ "^/(git|stall|drop)/" {
    cgi.assign = ( "" => "" )
    setenv.set-environment = ( "GIT_PROJECT_ROOT" => "$T/repos", "GIT_HTTP_EXPORT_ALL" => "1",
                               "PATH" => "/usr/bin:/bin", "HOME" => "$T/home" )
}
auth.backend = "plain"
auth.backend.plain.userfile = "$T/users"
auth.require = ( "/git/" => ( "method" => "basic", "realm" => "git", "require" => "valid-user" ),
                 "/stall/" => ( "method" => "basic", "realm" => "git", "require" => "valid-user" ),
                 "/drop/" => ( "method" => "basic", "realm" => "git", "require" => "valid-user" ) )
CONF
    : >error.log
    setpriv --pdeathsig TERM /usr/sbin/lighttpd -D -f "$T/lighttpd.conf" </dev/null >>"$T/error.log" 2>&1 &
    LPID=$!
    i=0
    while [ $i -lt 100 ]; do
        grep -q "server started" error.log && return 0
        kill -0 "$LPID" 2>/dev/null || break
        sleep 0.05
        i=$((i + 1))
    done
    kill "$LPID" 2>/dev/null || true
    wait "$LPID" 2>/dev/null || true
    LPID=
    return 1
}
tries=0
until start; do
    tries=$((tries + 1))
    if [ $tries -ge 5 ]; then echo "with-remote.sh: lighttpd did not start:" >&2; cat error.log >&2; exit 2; fi
done

export TEST_GIT_URL="https://localhost:$PORT/git/vault.git"
export TEST_GIT_BIG="https://localhost:$PORT/stall/big.git"
export TEST_GIT_MOVED="https://localhost:$PORT/moved/vault.git"
export TEST_GIT_DROP="https://localhost:$PORT/drop"
export TEST_GIT_BRIEF="https://localhost:$PORT3/git"
export TEST_GIT_PORT2="$PORT2" TEST_GIT_USER=alice TEST_GIT_PASSWORD=s3cret-pw TEST_GIT_LOG="$T/access.log"
export TEST_GIT_REPOS="$T/repos"
export QUONDEL_TEST_GIT_CA="$T/ca.pem" TEST_GIT_OTHER_CA="$T/other.pem"
st=0
env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$T/home" XDG_DATA_HOME="$T/home/data" \
    XDG_CACHE_HOME="$T/home/cache" XDG_CONFIG_HOME="$T/home/config" XDG_RUNTIME_DIR="$T/run" \
    dbus-run-session -- sh -c 'printf %s throwaway | gnome-keyring-daemon --unlock --components=secrets \
        >/dev/null && exec "$@"' sh "$@" || st=$?
exit $st
