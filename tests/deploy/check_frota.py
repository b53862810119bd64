#!/usr/bin/env python3
"""Checks what the fleet play left: resumo.txt line by line, resumo.html, the files fetched into
resultados/<host>/, what was left on each simulated machine, and which hosts Ansible failed.

  check_frota.py ensaio --raiz DIR --rc N --saida LOG --estacoes N [--esquema SCHEMA] [--esperado R]
      the rehearsal with the real Trevalo (deploy/ansible/ensaio): every machine ended as R
      (sucesso by default; nada_a_fazer for a second run over the same office)
  check_frota.py falhas --raiz DIR --rc N --saida LOG [--esquema SCHEMA]
      the stand-in's office (inventario-falhas.ini): every ending as its host was told to end
"""
import argparse
import hashlib
import json
import re
import subprocess
import sys
from pathlib import Path

erros = []


def confere(condicao, texto):
    if not condicao:
        erros.append(texto)
    return condicao


def ler_resumo(raiz):
    arquivo = raiz / "resultados" / "resumo.txt"
    if not confere(arquivo.is_file(), f"{arquivo} não existe"):
        return None, {}
    linhas = arquivo.read_text(encoding="utf-8").splitlines()
    confere(len(linhas) >= 2, "resumo.txt sem cabeçalho")
    titulos = [c.strip() for c in linhas[1].split(" | ")]
    confere(titulos == ["máquina", "perfil", "resultado", "código", "reinício", "etapa que falhou: mensagem"],
            f"títulos de resumo.txt: {titulos}")
    maquinas = {}
    ordem = []
    for linha in linhas[2:]:
        campos = [c.strip() for c in linha.split(" | ", 5)]
        if not confere(len(campos) == 6, f"linha de resumo.txt com {len(campos)} campos: {linha!r}"):
            continue
        maquinas[campos[0]] = dict(zip(["host", "perfil", "resultado", "codigo", "reinicio", "falha"], campos))
        ordem.append(campos[0])
    return (linhas[0], ordem), maquinas


def ler_esquema(caminho):
    return json.loads(Path(caminho).read_text(encoding="utf-8")) if caminho else None


def valida(esquema, documento, host):
    import jsonschema
    for e in jsonschema.Draft202012Validator(esquema).iter_errors(documento):
        confere(False, f"{host}: Trevalo-resultado.json fora do esquema: {e.message}")


def hosts_falhos(saida):
    """Hosts with failed>0 or unreachable>0 in the PLAY RECAP, and every host the recap names."""
    texto = Path(saida).read_text(encoding="utf-8", errors="replace")
    recap = texto[texto.rfind("PLAY RECAP"):]
    todos, falhos = set(), set()
    for m in re.finditer(r"^(\S+)\s+: ok=\d+\s+changed=\d+\s+unreachable=(\d+)\s+failed=(\d+)", recap, re.M):
        todos.add(m.group(1))
        if int(m.group(2)) or int(m.group(3)):
            falhos.add(m.group(1))
    return todos, falhos


def segredos(raiz):
    """The passwords of the run's vault, decrypted with its own vault password."""
    cofre = raiz / "cofre"
    texto = subprocess.run(["ansible-vault", "view", "--vault-password-file", str(cofre / "senha-do-cofre"),
                            str(cofre / "segredos.yml")], check=True, capture_output=True, text=True).stdout
    return [v.strip().strip('"') for k, v in (l.split(":", 1) for l in texto.splitlines() if ":" in l)]


def sem_senhas(raiz, senhas, maquinas):
    arquivos = [raiz / "resultados" / "resumo.txt", raiz / "resultados" / "resumo.html"]
    for host in maquinas:
        arquivos += [p for p in (raiz / "resultados" / host).glob("*") if p.is_file()]
    for arquivo in arquivos:
        dados = arquivo.read_bytes()
        for senha in senhas:
            confere(senha.encode() not in dados, f"uma senha do cofre está em {arquivo}")


def html_tem(raiz, maquinas):
    html = (raiz / "resultados" / "resumo.html").read_text(encoding="utf-8") \
        if confere((raiz / "resultados" / "resumo.html").is_file(), "resumo.html não existe") else ""
    for host, linha in maquinas.items():
        classe = "bem" if linha["ok"] else "falha"
        confere(re.search(rf'<tr class="{classe}">\s*<td>{re.escape(host)}</td>', html) is not None,
                f"resumo.html sem a linha {classe} de {host}")


def ensaio(a):
    raiz = Path(a.raiz)
    confere(a.rc == 0, f"ansible-playbook terminou com {a.rc}, não 0")
    hosts = ["servidor01"] + [f"estacao{i:02d}" for i in range(1, a.estacoes + 1)]
    cabecalho, maquinas = ler_resumo(raiz)
    if cabecalho is None:
        return
    confere(cabecalho[1] == hosts, f"máquinas de resumo.txt: {cabecalho[1]}, esperadas {hosts}")
    confere(f": {len(hosts)} máquinas, {len(hosts)} terminaram bem, 0 falharam," in cabecalho[0],
            f"cabeçalho de resumo.txt: {cabecalho[0]!r}")
    todos, falhos = hosts_falhos(a.saida)
    confere(set(hosts) <= todos and not falhos, f"hosts falhos segundo o Ansible: {sorted(falhos)}")
    esquema = ler_esquema(a.esquema)

    for host in hosts:
        linha = maquinas.get(host)
        if not confere(linha is not None, f"{host} sem linha em resumo.txt"):
            continue
        linha["ok"] = True
        servidor = host == "servidor01"
        confere(linha["perfil"] == ("servidor 12345" if servidor else "estacao"), f"{host}: perfil {linha['perfil']!r}")
        confere(linha["resultado"] == a.esperado, f"{host}: resultado {linha['resultado']!r}, esperado {a.esperado}")
        confere(linha["codigo"] in ("0", "3010"), f"{host}: código {linha['codigo']!r}")
        confere(linha["reinicio"] == ("reiniciar" if linha["codigo"] == "3010" else linha["reinicio"]),
                f"{host}: código 3010 sem reinício a fazer")
        confere(linha["falha"] == "-", f"{host}: etapa que falhou {linha['falha']!r}")

        pasta = raiz / "resultados" / host
        arquivo = pasta / "Trevalo-resultado.json"
        if not confere(arquivo.is_file(), f"{host}: {arquivo} não foi buscado"):
            continue
        r = json.loads(arquivo.read_text(encoding="utf-8"))
        if esquema is not None:
            valida(esquema, r, host)
        confere(r.get("resultado") == a.esperado and str(r.get("codigo_saida")) == linha["codigo"],
                f"{host}: o JSON ({r.get('resultado')}, {r.get('codigo_saida')}) difere da linha")
        confere(linha["reinicio"] == ("reiniciar" if r.get("reinicio_necessario") or r.get("codigo_saida") == 3010
                                      else "não"), f"{host}: reinício {linha['reinicio']!r} contra o JSON")
        confere(r.get("perfil") == ("servidor" if servidor else "estacao"), f"{host}: perfil do JSON {r.get('perfil')!r}")
        confere(r.get("codigo_cliente") == ("12345" if servidor else None),
                f"{host}: codigo_cliente do JSON {r.get('codigo_cliente')!r}")
        etapas = r.get("etapas", [])
        confere(len(etapas) == (10 if servidor else 2), f"{host}: {len(etapas)} etapas")
        # A second pass finds every step done by the first and writes no report.
        desfechos = ("concluida", "concluida_sem_alteracoes") if a.esperado == "sucesso" else ("feita_antes",)
        confere(all(e.get("desfecho") in desfechos for e in etapas),
                f"{host}: etapas {[e.get('desfecho') for e in etapas]}")
        campos = ("log", "relatorio_html", "relatorio_pdf") if a.esperado == "sucesso" else ("log",)
        for campo in campos:
            nome = re.split(r"[\\/]", str(r.get(campo) or ""))[-1]
            confere(bool(nome) and (pasta / nome).is_file(), f"{host}: {campo} ({nome!r}) não foi buscado")
        log = pasta / "Trevalo.LOG"
        # A workstation takes the installer from the simulated server's share.
        if not servidor and a.esperado == "sucesso" and log.is_file():
            confere("\\\\SERVIDOR01" in log.read_text(encoding="utf-8", errors="replace"),
                    f"{host}: o log não mostra o compartilhamento de \\\\SERVIDOR01")
        confere(not (raiz / host / "programa" / "Trevalo.ini").exists(), f"{host}: o Trevalo.ini ficou na máquina")
    sem_senhas(raiz, segredos(raiz), maquinas)
    html_tem(raiz, maquinas)


# host: (perfil, resultado, código, etapa que falhou: mensagem (início), reinício, ok, executou, deixou o JSON)
ESPERADO_FALHAS = {
    "servidor01": ("servidor 12345", "sucesso", "3010", "-", "reiniciar", True, True, True),
    "estacao01": ("estacao", "falha", "3", "Atualizar Estação: Não foi possível baixar o arquivo: o servidor "
                  "recusou a conexão (falha simulada).", "não", False, True, True),
    "estacao02": ("estacao", "ocupada", "1618", "Outra execução do Trevalo ocupa a máquina", "não", False, True, False),
    "estacao03": ("estacao", "sem_resultado", "-", "Exigir um usuário no console com a sessão desbloqueada: "
                  "A sessão de tecnico no console está bloqueada", "não", False, False, False),
    "estacao04": ("estacao", "nada_a_fazer", "0", "-", "não", True, True, True),
    "estacao05": ("estacao", "sem_resultado", "1", "Exigir o Trevalo-resultado.json: A execução terminou com o "
                  "código 1 sem deixar Trevalo-resultado.json", "não", False, True, False),
    "estacao06": ("estacao", "sucesso", "0", "Conferir o resultado com o código de saída: O resultado \"sucesso\" "
                  "com o código de saída 0 não confere com o que o programa devolveu (3).", "não", False, True, True),
    "estacao07": ("estacao", "sem_resultado", "-", "Exigir um usuário no console com a sessão desbloqueada: "
                  "Ninguém está conectado no console", "não", False, False, False),
    "estacao08": ("estacao", "sucesso", "0", "-", "não", True, True, True),
    "estacao09": ("estacao", "recusada", "2", "A sessão do usuário está bloqueada: o Trevalo não pode operar janelas.",
                  "não", False, True, True),
}


def falhas(a):
    raiz = Path(a.raiz)
    confere(a.rc == 2, f"ansible-playbook terminou com {a.rc}, não 2 (máquinas falharam)")
    cabecalho, maquinas = ler_resumo(raiz)
    if cabecalho is None:
        return
    confere(cabecalho[1] == list(ESPERADO_FALHAS), f"máquinas de resumo.txt: {cabecalho[1]}")
    confere(": 10 máquinas, 3 terminaram bem, 7 falharam, 1 a reiniciar" in cabecalho[0],
            f"cabeçalho de resumo.txt: {cabecalho[0]!r}")
    todos, falhos = hosts_falhos(a.saida)
    esperados_falhos = {h for h, e in ESPERADO_FALHAS.items() if not e[5]}
    confere(set(ESPERADO_FALHAS) <= todos, f"o PLAY RECAP não nomeia todas as máquinas: {sorted(todos)}")
    confere(falhos == esperados_falhos, f"hosts falhos segundo o Ansible: {sorted(falhos)}, "
                                        f"esperados {sorted(esperados_falhos)}")
    senhas = segredos(raiz)
    esquema = ler_esquema(a.esquema)

    for host, (perfil, resultado, codigo, falha, reinicio, ok, executou, json_ok) in ESPERADO_FALHAS.items():
        linha = maquinas.get(host)
        if not confere(linha is not None, f"{host} sem linha em resumo.txt"):
            continue
        linha["ok"] = ok
        for campo, valor in (("perfil", perfil), ("resultado", resultado), ("codigo", codigo), ("reinicio", reinicio)):
            confere(linha[campo] == valor, f"{host}: {campo} {linha[campo]!r}, esperado {valor!r}")
        confere(linha["falha"] == falha if falha == "-" else linha["falha"].startswith(falha),
                f"{host}: etapa que falhou {linha['falha']!r}, esperada {falha!r}")

        maquina = raiz / host / "programa"
        buscados = raiz / "resultados" / host
        confere((maquina / "Trevalo.LOG").is_file() == executou,
                f"{host}: o programa {'não ' if executou else ''}rodou, ao contrário do esperado")
        confere(not (maquina / "Trevalo.ini").exists(), f"{host}: o Trevalo.ini ficou na máquina")
        if executou:
            confere((buscados / "Trevalo.LOG").is_file(), f"{host}: o log não foi buscado")
            recebido = json.loads((maquina / "ini-recebido.json").read_text(encoding="utf-8"))
            ini = recebido["ini"]
            confere(ini.get("OPERADOR") == ("servidor:12345" if host == "servidor01" else "estacao"),
                    f"{host}: OPERADOR {ini.get('OPERADOR')!r}")
            confere(ini.get("SOMENTE_SE_NECESSARIO") == "1", f"{host}: SOMENTE_SE_NECESSARIO {ini.get('SOMENTE_SE_NECESSARIO')!r}")
            confere(ini.get("FTP_DEFAULT_PASS") in [hashlib.sha256(s.encode()).hexdigest() for s in senhas],
                    f"{host}: FTP_DEFAULT_PASS não é a senha do cofre")
            confere(recebido["ambiente"] == [], f"{host}: o programa herdou {recebido['ambiente']}")
        else:
            confere(not (maquina / "Trevalo").exists(), f"{host}: o programa foi copiado sem sessão utilizável")
        if json_ok:
            fonte = maquina / "Trevalo-resultado.json"
            copia = buscados / "Trevalo-resultado.json"
            confere(copia.is_file() and copia.read_bytes() == fonte.read_bytes(),
                    f"{host}: Trevalo-resultado.json não foi buscado como a máquina o deixou")
            r = json.loads(fonte.read_text(encoding="utf-8"))
            if esquema is not None:
                valida(esquema, r, host)
            for campo in ("relatorio_html", "relatorio_pdf"):
                confere((buscados / Path(r[campo]).name).is_file(), f"{host}: {campo} não foi buscado")
        else:
            confere(not (buscados / "Trevalo-resultado.json").exists(), f"{host}: um resultado apareceu do nada")
    sem_senhas(raiz, senhas, maquinas)
    html_tem(raiz, maquinas)


def main():
    p = argparse.ArgumentParser()
    sub = p.add_subparsers(dest="modo", required=True)
    for nome in ("ensaio", "falhas"):
        s = sub.add_parser(nome)
        s.add_argument("--raiz", required=True)
        s.add_argument("--rc", type=int, required=True)
        s.add_argument("--saida", required=True, help="ansible-playbook's output")
        s.add_argument("--esquema", help="docs/trevalo-resultado.schema.json: every result must follow it")
        if nome == "ensaio":
            s.add_argument("--estacoes", type=int, default=4)
            s.add_argument("--esperado", default="sucesso", choices=["sucesso", "nada_a_fazer"])
    a = p.parse_args()
    (ensaio if a.modo == "ensaio" else falhas)(a)
    for e in erros:
        print(f"check_frota: {e}", file=sys.stderr)
    print(f"check_frota {a.modo}: {'ok' if not erros else f'{len(erros)} problema(s)'}")
    sys.exit(1 if erros else 0)


if __name__ == "__main__":
    main()
