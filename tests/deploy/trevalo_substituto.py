#!/usr/bin/env python3
"""A stand-in for Trevalo in the fleet play's tests: it reads the Trevalo.ini beside it, ends the
way its key SUBSTITUTO says, and leaves what Trevalo leaves (the log, a report, the result file
as its last act), so that the play's handling of every ending can be checked without a vendor.

  sucesso       exit 0, every step done
  reinicio      exit 3010, success with a restart to do
  falha         exit 3, the second step failed with a message
  ocupada       exit 1618 and no result file: another run holds the machine
  recusada      exit 2, the session was locked when the run began (a reason, no step)
  nada_a_fazer  exit 0, the record says the same run already ended well
  sem_resultado exit 1 before any result file (a start-up failure)
  divergente    the result file says success, the exit code says 3

It also writes ini-recebido.json: the keys it read (passwords as SHA-256) and any TREVALO_*
variable it inherited, for the test to check what reached the machine."""
import datetime
import hashlib
import json
import os
import sys
from pathlib import Path

pasta = Path(sys.argv[0]).resolve().parent
ini = {}
for linha in (pasta / "Trevalo.ini").read_text(encoding="utf-8-sig").splitlines():
    t = linha.strip()
    if not t or t[0] in ";#[" or "=" not in t:
        continue
    chave, valor = t.split("=", 1)
    ini[chave.strip()] = valor.strip()

recebido = {k: (hashlib.sha256(v.encode()).hexdigest() if k.endswith("_PASS") else v) for k, v in ini.items()}
(pasta / "ini-recebido.json").write_text(json.dumps({
    "ini": recebido,
    "ambiente": sorted(k for k in os.environ if k.startswith("TREVALO_")),
}, ensure_ascii=False), encoding="utf-8")

desfecho = ini.get("SUBSTITUTO", "sucesso")
operador = ini.get("OPERADOR", "")
perfil = "servidor" if operador.startswith("servidor:") else "estacao"
codigo_cliente = operador.split(":", 1)[1] if perfil == "servidor" else None
nomes = (["Baixar arquivo de Banco de Dados", "Baixar arquivos de Instalação e Atualização", "Instalar Servidor"]
         if perfil == "servidor" else ["Instalar Estação", "Atualizar Estação"])

inicio = datetime.datetime.now().astimezone()
log = pasta / "Trevalo.LOG"
with log.open("a", encoding="utf-8") as f:
    f.write(f"{inicio.isoformat()} INICIO_EXECUCAO: substituto | perfil: {perfil} | desfecho: {desfecho}\n")
if desfecho == "sem_resultado":
    sys.exit(1)
if desfecho == "ocupada":
    sys.exit(1618)

mensagem_falha = "Não foi possível baixar o arquivo: o servidor recusou a conexão (falha simulada)."
etapas = []
for i, nome in enumerate(nomes):
    if desfecho == "falha" and i == 1:
        etapas.append({"nome": nome, "desfecho": "falhou", "mensagem": mensagem_falha, "duracao_s": 0.2})
    elif desfecho == "falha" and i > 1:
        etapas.append({"nome": nome, "desfecho": "nao_executada", "mensagem": "", "duracao_s": 0})
    elif desfecho == "nada_a_fazer":
        etapas.append({"nome": nome, "desfecho": "feita_antes", "mensagem": "", "duracao_s": 0})
    else:
        etapas.append({"nome": nome, "desfecho": "concluida", "mensagem": "", "duracao_s": 0.1})

resultado, codigo = {
    "sucesso": ("sucesso", 0), "reinicio": ("sucesso", 3010), "falha": ("falha", 3),
    "recusada": ("recusada", 2), "nada_a_fazer": ("nada_a_fazer", 0), "divergente": ("sucesso", 0),
}[desfecho]
motivo = "A sessão do usuário está bloqueada: o Trevalo não pode operar janelas." if desfecho == "recusada" else None
if desfecho == "recusada":
    etapas = []
saida = 3 if desfecho == "divergente" else codigo

carimbo = inicio.strftime("%Y-%m-%d-%H%M%S")
relatorio = pasta / f"Trevalo-relatorio-{carimbo}-{codigo_cliente or 'estacao'}.html"
relatorio.write_text(f"<html><body>{resultado}</body></html>", encoding="utf-8")
relatorio.with_suffix(".pdf").write_bytes(b"%PDF-1.4\n%%EOF\n")

documento = {
    "versao": "1.1.0", "maquina": "CLIENTE-PC01", "usuario": "tecnico", "perfil": perfil,
    "codigo_cliente": codigo_cliente, "inicio": inicio.isoformat(timespec="seconds"),
    "fim": datetime.datetime.now().astimezone().isoformat(timespec="seconds"),
    "codigo_saida": codigo, "resultado": resultado, "motivo": motivo, "reinicio_necessario": desfecho == "reinicio",
    "etapas": etapas, "log": str(log), "relatorio_html": str(relatorio),
    "relatorio_pdf": str(relatorio.with_suffix(".pdf")),
}
temporario = pasta / "Trevalo-resultado.json.tmp"
temporario.write_text(json.dumps(documento, ensure_ascii=False, indent=1), encoding="utf-8")
temporario.replace(pasta / "Trevalo-resultado.json")
sys.exit(saida)
