#!/usr/bin/env bash
# The fleet play over inventario-falhas.ini: a stand-in for Trevalo ends each machine as its host
# says, and check_frota.py checks the summary, the fetched files, the failed hosts and what was
# left on each machine. No vendor and no display: the stand-in needs neither.
# Usage: frota_falhas.sh PASTA
set -euo pipefail
aqui="$(cd "$(dirname "$0")" && pwd)"
raiz_projeto="$(cd "$aqui/../.." && pwd)"
raiz="$1"
rm -rf "$raiz"
mkdir -p "$raiz/cofre"
chmod 700 "$raiz/cofre"
openssl rand -hex 16 > "$raiz/cofre/senha-do-cofre"
printf 'vault_trevalo_ftp_senha: "%s"\nvault_trevalo_produto_senha: "%s"\n' \
  "$(openssl rand -hex 10)" "$(openssl rand -hex 10)" > "$raiz/cofre/segredos.yml"
ansible-vault encrypt --vault-password-file "$raiz/cofre/senha-do-cofre" "$raiz/cofre/segredos.yml" >/dev/null

# A variable the machines must not inherit: Trevalo.ini alone speaks to them.
export TREVALO_OPERADOR=servidor:99999
rc=0
ANSIBLE_CONFIG="$raiz_projeto/deploy/ansible/ansible.cfg" ansible-playbook -i "$aqui/inventario-falhas.ini" \
  -e "ensaio_raiz=$raiz" -e "trevalo_programa_origem=$aqui/trevalo_substituto.py" \
  -e "@$raiz/cofre/segredos.yml" --vault-password-file "$raiz/cofre/senha-do-cofre" \
  "$raiz_projeto/deploy/ansible/trevalo.yml" > "$raiz/ansible.out" 2>&1 || rc=$?
cat "$raiz/ansible.out"
exec /usr/bin/python3 "$aqui/check_frota.py" falhas --raiz "$raiz" --rc "$rc" --saida "$raiz/ansible.out" \
  --esquema "$raiz_projeto/docs/trevalo-resultado.schema.json"
