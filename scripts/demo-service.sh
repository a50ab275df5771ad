# Sourced by scripts/run and scripts/screenshots: a sandbox home and the
# local demo service (tools/nxservice over HTTPS on 127.0.0.1) with a signed
# demo package that installs a demo client.
#
#   demo_start FOLDER [KIB] builds the sandbox under FOLDER (the package padded
#                           to about KIB kibibytes, so that its download takes
#                           a while), starts the service and exports the
#                           variables the program reads (HOME, XDG_*,
#                           NEBRIX_SERVICE_CONFIG, ...); sets $demo,
#                           $demo_service_pid, $demo_dist, $demo_click
#   demo_start_windows FOLDER
#                           the same for the Windows program under Wine
#                           (build-win): the package is a small Windows
#                           program signed with Authenticode that installs
#                           and registers a demo client; the servers are
#                           named localhost; sets $demo_bundle (the host's
#                           roots and the test root, for demo_wine)
#   demo_wine ARGS...       runs build-win/wine-run ARGS in a private mount
#                           namespace where Wine trusts the test root
#   demo_rules JSON         replaces the service's fault rules
#   demo_stop               stops the service
# Needs $root (the repository) and a built build/ (NebrixDiskSetup, nxsign,
# nxreg), or for Windows a built build-win/.

demo_start() {
  demo=$1
  local padding=${2:-0}
  rm -rf "$demo"
  mkdir -p "$demo/home" "$demo/sysroot" "$demo/dist/share/dist" "$demo/service"
  export HOME=$demo/home XDG_DATA_HOME=$demo/home/.local/share XDG_CONFIG_HOME=$demo/home/.config
  export XDG_RUNTIME_DIR=$demo/run TMPDIR=$demo/tmp NEBRIX_SYSROOT=$demo/sysroot
  mkdir -p "$XDG_RUNTIME_DIR" "$TMPDIR" && chmod 700 "$XDG_RUNTIME_DIR" "$TMPDIR"

  "$root/scripts/make-test-pki" "$demo/pki" >/dev/null

  # The demo package installs a demo client and registers it.
  local client=$demo/home/.local/share/Nebrix/NebrixDiskClient
  cat > "$demo/installer.sh" <<INSTALLER
#!/bin/sh
echo "demo installer: \$*" >> "$demo/installer.log"
mkdir -p "$(dirname "$client")"
printf '#!/bin/sh\necho "demo client started: \$*" >> "$demo/client.log"\n' > "$client"
chmod 755 "$client"
"$root/build/nxreg" add 'HKCU\Software\Nebrix\Nebrix.Disk.2' /v SyncManPath /t REG_SZ /d "$client" >/dev/null
exit 0
INSTALLER
  # Padding after the exit line is never run.
  head -c $((padding * 1024)) /dev/zero | tr '\0' '#' >> "$demo/installer.sh"
  "$root/build/nxsign" sign --cert "$demo/pki/signer.pem" --key "$demo/pki/signer.key" \
    "$demo/installer.sh" "$demo/dist/share/dist/NebrixDisk30Setup_x64.exe"
  cp "$demo/dist/share/dist/NebrixDisk30Setup_x64.exe" "$demo/dist/share/dist/NebrixDisk30Setup_x86.exe"
  demo_config "BrowserManagerRatio=50"

  demo_serve

  sed -e "s|^dist_test = .*|dist_test = https://127.0.0.1:$demo_dist/|" \
      -e "s|^dist_production = .*|dist_production = https://127.0.0.1:$demo_dist/|" \
      -e "s|^click_host = .*|click_host = 127.0.0.1:$demo_click|" \
      -e "s|^server_roots =.*|server_roots = pki/root.pem|" \
      -e "s|^pinned_issuers =.*|pinned_issuers = pki/issuing.pem|" \
      -e "s|^signing_anchors =.*|signing_anchors = pki/signing-root.pem|" \
      -e "s|^distrusted =.*|distrusted = pki/distrusted.pem|" "$root/config/service.ini" > "$demo/service.ini"
  export NEBRIX_SERVICE_CONFIG=$demo/service.ini
}

demo_start_windows() {
  demo=$1
  rm -rf "$demo"
  mkdir -p "$demo/dist/share/dist" "$demo/service" "$demo/client"
  "$root/scripts/make-test-pki" "$demo/pki" >/dev/null
  # The package: the recorder, which as an installer copies itself to
  # NXRECORDER_INSTALL, registers that path as the client and records its
  # command line next to it (as "<client>.installer"; the client's own
  # starts go to "<client>.args").
  osslsigncode sign -certs "$demo/pki/signer.pem" -key "$demo/pki/signer.key" \
    -in "$root/build-win/tests/nxrecorder.exe" -out "$demo/dist/share/dist/NebrixDisk30Setup_x64.exe" >/dev/null
  cp "$demo/dist/share/dist/NebrixDisk30Setup_x64.exe" "$demo/dist/share/dist/NebrixDisk30Setup_x86.exe"
  demo_config "BrowserManagerRatio=50"
  demo_serve
  # Wine checks only DNS names of server certificates: localhost.
  sed -e "s|^dist_test = .*|dist_test = https://localhost:$demo_dist/|" \
      -e "s|^dist_production = .*|dist_production = https://localhost:$demo_dist/|" \
      -e "s|^click_host = .*|click_host = localhost:$demo_click|" \
      -e "s|^pinned_issuers =.*|pinned_issuers = pki/issuing.pem|" \
      -e "s|^signing_anchors =.*|signing_anchors = pki/signing-root.pem|" \
      -e "s|^distrusted =.*|distrusted = pki/distrusted.pem|" "$root/config/service.ini" > "$demo/service.ini"
  export NEBRIX_SERVICE_CONFIG="Z:${demo//\//\\}\\service.ini"
  export NXRECORDER_INSTALL="Z:${demo//\//\\}\\client\\Nebrix.Disk.exe"
  demo_bundle=$demo/bundle.crt
  cat /etc/ssl/certs/ca-certificates.crt "$demo/pki/root.pem" > "$demo_bundle"
}

# Wine trusts the roots of the host's bundle only; the test root is added
# for this command alone, in a mount namespace of its own.
demo_wine() {
  unshare -m sh -c 'mount --bind "$0" /etc/ssl/certs/ca-certificates.crt && exec "$@"' \
    "$demo_bundle" "$root/build-win/wine-run" "$@"
}

demo_serve() {
  python3 "$root/tools/nxservice/nxservice.py" --cert "$demo/pki/server-nebrix-chain.pem" \
    --key "$demo/pki/server-nebrix.key" --role "dist:0:$demo/dist" --role click:0 \
    --log "$demo/service/requests.log" --ready "$demo/service/ports.json" --rules "$demo/service/rules.json" &
  demo_service_pid=$!
  for _ in $(seq 100); do [ -f "$demo/service/ports.json" ] && break; sleep 0.1; done
  demo_dist=$(python3 -c "import json; print(json.load(open('$demo/service/ports.json'))['dist'])")
  demo_click=$(python3 -c "import json; print(json.load(open('$demo/service/ports.json'))['click'])")
}

# The setup configuration the service hands out, with its integrity line.
demo_config() {
  printf '%s\nHash=%s\n' "$1" "$(printf '%s\n\n' "$1" | md5sum | cut -c1-32)" \
    > "$demo/dist/share/dist/NebrixDiskSetup.config"
}

demo_rules() { printf '%s\n' "$1" > "$demo/service/rules.json"; }

demo_stop() { kill "$demo_service_pid" 2>/dev/null || true; }

# Both earlier client generations in the sandbox, signed in to different
# accounts: the wizard then asks whether the new client may replace them.
demo_earlier_clients() {
  local reg=$root/build/nxreg
  mkdir -p "$demo/earlier" "$XDG_DATA_HOME/Nebrix/Nebrix.Disk" "$XDG_DATA_HOME/Nebrix/Nebrix.Disk.2"
  echo x > "$demo/earlier/installer-1.0"
  echo x > "$demo/earlier/installer-2.0"
  "$root/build/nxversion" "$demo/earlier/client-2.0" 2.0.0.1234
  "$reg" add 'HKCU\Software\Nebrix\Nebrix.Disk.Installer3' /v InstallerPath /t REG_SZ /d "$demo/earlier/installer-1.0" >/dev/null
  "$reg" add 'HKCU\Software\Nebrix\Nebrix.Disk.Installer3' /v UninstallCommand /t REG_SZ /d uninstall >/dev/null
  "$reg" add 'HKCU\Software\Nebrix\Nebrix.Disk.2' /v SyncManPath /t REG_SZ /d "$demo/earlier/client-2.0" >/dev/null
  "$reg" add 'HKCU\Software\Nebrix\Nebrix.Disk.2.Installer3' /v InstallerPath /t REG_SZ /d "$demo/earlier/installer-2.0" >/dev/null
  "$reg" add 'HKCU\Software\Nebrix\Nebrix.Disk.2.Installer3' /v UninstallCommand /t REG_SZ /d uninstall >/dev/null
  echo '<Nebrix.Disk><User><Uid>alice</Uid></User></Nebrix.Disk>' > "$XDG_DATA_HOME/Nebrix/Nebrix.Disk/config.xml"
  echo '<NebrixUploaderSettings><User><LastUserID>bob</LastUserID></User></NebrixUploaderSettings>' \
    > "$XDG_DATA_HOME/Nebrix/Nebrix.Disk.2/settings.xml"
}

# The same for the Windows program, in the Wine prefix of build-win: the
# registry values with Wine's reg, a stand-in 2.x client (nxclient2.exe,
# version 2.5.0.100) and the two settings files in the profile.
demo_earlier_clients_windows() {
  local w=$root/build-win/wine-run win
  win() { echo "Z:${1//\//\\}"; }
  mkdir -p "$demo/earlier"
  echo x > "$demo/earlier/installer-1.0"
  echo x > "$demo/earlier/installer-2.0"
  cp "$root/build-win/tests/nxclient2.exe" "$demo/earlier/client-2.0.exe"
  "$w" reg add 'HKCU\Software\Nebrix\Nebrix.Disk.Installer3' /v InstallerPath /t REG_SZ /d "$(win "$demo/earlier/installer-1.0")" /f /reg:64 >/dev/null
  "$w" reg add 'HKCU\Software\Nebrix\Nebrix.Disk.Installer3' /v UninstallCommand /t REG_SZ /d uninstall /f /reg:64 >/dev/null
  "$w" reg add 'HKCU\Software\Nebrix\Nebrix.Disk.2' /v SyncManPath /t REG_SZ /d "$(win "$demo/earlier/client-2.0.exe")" /f /reg:64 >/dev/null
  "$w" reg add 'HKCU\Software\Nebrix\Nebrix.Disk.2.Installer3' /v InstallerPath /t REG_SZ /d "$(win "$demo/earlier/installer-2.0")" /f /reg:64 >/dev/null
  "$w" reg add 'HKCU\Software\Nebrix\Nebrix.Disk.2.Installer3' /v UninstallCommand /t REG_SZ /d uninstall /f /reg:64 >/dev/null
  local local_app_data
  local_app_data=$(echo "$root"/build-win/wineprefix/drive_c/users/*/AppData/Local | awk '{print $1}')
  mkdir -p "$local_app_data/Nebrix/Nebrix.Disk" "$local_app_data/Nebrix/Nebrix.Disk.2"
  echo '<Nebrix.Disk><User><Uid>alice</Uid></User></Nebrix.Disk>' > "$local_app_data/Nebrix/Nebrix.Disk/config.xml"
  echo '<NebrixUploaderSettings><User><LastUserID>bob</LastUserID></User></NebrixUploaderSettings>' \
    > "$local_app_data/Nebrix/Nebrix.Disk.2/settings.xml"
}
