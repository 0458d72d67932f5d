# Shared pieces of the real-drive rig, sourced by scripts/real-drive-test.sh:
# the guest kernel and its initramfs, the emulated burner (tgt over iSCSI on
# 127.0.0.1) and the guest itself (QEMU with the burner as a pass-through SCSI
# device). Everything comes from Debian packages; nothing leaves 127.0.0.1.

rig_note() { echo "rig: $*" >&2; }

# Exits with 77 (CTest's "skipped") when something the rig needs is missing.
rig_skip() {
  rig_note "skipped: $*"
  exit 77
}

rig_check_tools() {
  local tool
  for tool in qemu-system-x86_64 tgtd tgtadm tgtimg cpio xorriso sg_raw blockdev setpriv /usr/bin/python3; do
    command -v "$tool" >/dev/null || rig_skip "$tool is not installed (scripts/install-deps.sh installs it)"
  done
  [ -f /usr/lib/x86_64-linux-gnu/qemu/block-iscsi.so ] || rig_skip "QEMU's iSCSI initiator (qemu-block-extra) is not installed"
  file -L /bin/busybox 2>/dev/null | grep -q 'statically linked' || rig_skip "a static busybox (busybox-static) is not installed"
  /usr/bin/python3 -c 'import pycdlib' 2>/dev/null || rig_skip "python3-pycdlib is not installed"
  [ "$(id -u)" -eq 0 ] || rig_skip "the emulated burner's daemon and the guest's device nodes need root"
}

# The Debian kernel package, fetched once into the cache and unpacked; only
# the kernel image and the modules the guest loads are kept.
RIG_MODULES=(virtio_pci virtio_scsi sr_mod sg 9pnet_virtio 9p isofs)

rig_kernel() {
  local cache=$1
  if [ ! -f "$cache/kernel/vmlinuz" ]; then
    local package
    package=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/.*Depends: \(linux-image-[0-9].*-amd64\)$/\1/p' | head -1)
    [ -n "$package" ] || rig_skip "apt knows no linux-image-amd64 (run apt-get update)"
    rm -rf "$cache/kernel" "$cache/download"
    mkdir -p "$cache/download"
    (cd "$cache/download" && apt-get download -q "$package" >/dev/null 2>&1) ||
      rig_skip "cannot download $package"
    mkdir -p "$cache/kernel/tree"
    dpkg-deb --fsys-tarfile "$cache"/download/*.deb |
      tar -x -C "$cache/kernel/tree" --wildcards './boot/vmlinuz-*' \
        './lib/modules/*/kernel/drivers/'{scsi,virtio,cdrom}'/*' './lib/modules/*/kernel/fs/'{9p,isofs,netfs,fscache}'/*' \
        './lib/modules/*/kernel/net/9p/*'
    rm -rf "$cache/download"
    mv "$cache"/kernel/tree/boot/vmlinuz-* "$cache/kernel/vmlinuz"
  fi
}

# The modules' own dependency lists ("depends=" of the .modinfo section), so
# no depmod is needed on the host.
rig_module_depends() {
  tr '\0' '\n' <"$1" | sed -n 's/^depends=//p' | tr ',' ' '
}

# Lists `name` after everything it needs, each module once.
rig_module_order() {
  local tree=$1 name=$2 file dep
  case " $RIG_ORDER " in *" $name "*) return ;; esac
  file=$(find "$tree" -name "$name.ko" -print -quit)
  [ -n "$file" ] || file=$(find "$tree" -name "${name//_/-}.ko" -print -quit)
  [ -n "$file" ] || { rig_note "module $name is missing"; return 1; }
  for dep in $(rig_module_depends "$file"); do rig_module_order "$tree" "$dep" || return 1; done
  RIG_ORDER="$RIG_ORDER $name"
  RIG_FILES+=("$file")
}

rig_initramfs() {
  local cache=$1 here=$2
  local root=$cache/initramfs
  rm -rf "$root"
  mkdir -p "$root"/{bin,modules,proc,sys,dev,host}
  cp /bin/busybox "$root/bin/busybox"
  cp "$here/init" "$root/init"
  RIG_ORDER="" RIG_FILES=()
  local m
  for m in "${RIG_MODULES[@]}"; do rig_module_order "$cache/kernel/tree" "$m" || rig_skip "the kernel package lacks $m"; done
  cp "${RIG_FILES[@]}" "$root/modules/"
  echo "$RIG_ORDER" | tr ' ' '\n' | sed '/^$/d' >"$root/modules.order"
  (cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$cache/initramfs.gz"
}

# ---- the emulated burner ----

RIG_IQN=iqn.2026-01.org.quorvella.rig:burner

rig_free_port() {
  local port
  for port in $(shuf -i 20000-40000 -n 50); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
  return 1
}

rig_tgtadm() { tgtadm -C "$RIG_CONTROL" --lld iscsi "$@"; }

# Starts tgtd on 127.0.0.1 with one DVD burner holding `backing`.
rig_start_burner() {
  local backing=$1 log=$2
  RIG_PORT=$(rig_free_port) || rig_skip "no free port on 127.0.0.1"
  RIG_CONTROL=$((RIG_PORT - 19000))
  tgtd -f -C "$RIG_CONTROL" --iscsi "portal=127.0.0.1:$RIG_PORT" >"$log" 2>&1 &
  RIG_TGTD=$!
  local i
  for i in $(seq 50); do
    rig_tgtadm --mode target --op show >/dev/null 2>&1 && break
    sleep 0.1
  done
  rig_tgtadm --mode target --op new --tid 1 -T "$RIG_IQN" || return 1
  rig_tgtadm --mode logicalunit --op new --tid 1 --lun 1 -b "$backing" --device-type cd || return 1
  rig_tgtadm --mode logicalunit --op update --tid 1 --lun 1 \
    --params vendor_id=QVRRIG,product_id=DVD-BURNER,product_rev=0001,scsi_sn=RIG0001,removable=1 || return 1
  rig_tgtadm --mode target --op bind --tid 1 -I 127.0.0.1
}

# tgtd ignores SIGTERM while it serves a target: the target goes first.
rig_stop_burner() {
  [ -n "${RIG_TGTD:-}" ] || return 0
  rig_tgtadm --mode target --op delete --tid 1 --force >/dev/null 2>&1
  tgtadm -C "$RIG_CONTROL" --mode system --op delete >/dev/null 2>&1
  local i
  for i in $(seq 30); do kill -0 "$RIG_TGTD" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$RIG_TGTD" 2>/dev/null
  wait "$RIG_TGTD" 2>/dev/null
  RIG_TGTD=
}

# Takes the disc out: the drive reports no medium.
rig_offline() { rig_tgtadm --mode logicalunit --op update --tid 1 --lun 1 --params online=0; }

# Puts in another disc; tgt brings the drive back online with it.
rig_insert() {
  rig_offline
  rig_tgtadm --mode logicalunit --op update --tid 1 --lun 1 --params "path=$1"
}

rig_blank_dvd() {
  rm -f "$1"
  tgtimg --op new --device-type cd --type dvd+r --file "$1" >/dev/null
}

# ---- the guest ----

# The software CPU unless QVR_RIG_KVM=1: nested KVM hangs on some machines
# that offer /dev/kvm, and a guest booting in seconds needs no more.
rig_accel() {
  if [ "${QVR_RIG_KVM:-0}" = 1 ]; then echo "kvm:tcg"; else echo tcg; fi
}

# Boots the guest, which runs `script` inside the host's root and powers off.
rig_run_guest() {
  local cache=$1 share=$2 script=$3 console=$4
  timeout "${QVR_RIG_GUEST_TIMEOUT:-900}" qemu-system-x86_64 \
    -machine "accel=$(rig_accel)" -m 1024 -smp 1 -no-reboot \
    -kernel "$cache/kernel/vmlinuz" -initrd "$cache/initramfs.gz" \
    -append "console=ttyS0 panic=-1 rig.script=$script rig.share=$share" \
    -virtfs "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap" \
    -virtfs "local,path=$share,mount_tag=share,security_model=none,multidevs=remap" \
    -device virtio-scsi-pci,id=scsi0 \
    -drive "file=iscsi://127.0.0.1:$RIG_PORT/$RIG_IQN/1,if=none,id=cd,format=raw" \
    -device scsi-generic,drive=cd,bus=scsi0.0 \
    -serial "file:$console" -monitor none -display none </dev/null >"$console.qemu" 2>&1
}
