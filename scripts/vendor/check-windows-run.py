#!/usr/bin/python3
"""What a whole run of Trevalo.exe under Wine left besides its run log (scripts/vendor/check-run.py
checks that): the records of the stand-ins in the program's folder, the processes of the Wine
prefix, and what the product's programs saved on its drive C and in its registry. Prints what is
wrong and exits 1. Used by scripts/windows-run --verificar.

  servidor  the share "Atualiza" made for C:\\Reruzire\\Atualiza as a disk share without password,
            and its security descriptor set to Everyone, full control (SHARE_RECORD, the calls as
            the netapi32 stand-in recorded them beside itself in system32); the product's record
            (produto.txt): the client's database path typed into the database server utility key
            by key, and the database server's and the four tools' processes started; those
            processes still running in the prefix (the list PROCESSES, one name a line); the
            registry values that the database server utility and the product's update setting
            saved (REGISTRY, `reg export` of HKLM\\SOFTWARE\\Solvena Sistemas, UTF-16), the share's
            path among them as the run log gives it; the settings that the update manager, the
            backup scheduler and the two agents saved in their .ini files under DRIVE_C
  manter    a second server run on the same machine: exit code 3, only the database step
            started, refused because C:\\Reruzire\\Dados is not empty, the result line naming that
            step, no program of the product opened (produto.txt), no share call made

Usage: check-windows-run.py servidor PROGRAM_FOLDER SHARE_RECORD PROCESSES DRIVE_C REGISTRY
       check-windows-run.py manter PROGRAM_FOLDER SHARE_RECORD EXIT_CODE SHARE_LINES_BEFORE"""
import os
import re
import sys

# The processes that the product's programs leave running: the database server, then the four tools.
PROCESSOS = ["dbsrv17.exe", "ServicoGerenciadorAtualizacao.exe", "ServicoAgendador.exe", "Agente_comunicacao.exe",
             "AgenteExecucaoAssistenteVirtual.exe"]
CHAVE = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Solvena Sistemas\\"
SERVIDOR = CHAVE + "Servidor Solvena"
FOLHA = CHAVE + "Solvena Folha"
# Each tool's .ini under drive C: (section, key) -> value; section "" is before the first [section].
INIS = {
    "Reruzire/Utilitários/mantupd.ini": {
        ("Atualizacao", "Automatica"): "1", ("Atualizacao", "Frequencia"): "Diariamente",
        ("Atualizacao", "SomenteEntreHorarios"): "1", ("Atualizacao", "HoraInicial"): "08",
        ("Atualizacao", "HoraFinal"): "18", ("Atualizacao", "Pasta"): "C:\\Reruzire\\Atualiza"},
    "Reruzire/Utilitários/agendador.ini": {
        ("", "AgendamentosAtivos"): "1",
        ("Completo", "Ativo"): "1", ("Completo", "Tipo"): "Completo",
        ("Completo", "PastaDeTrabalho"): "C:/Reruzire/Backup", ("Completo", "PastaDeDestino"): "C:/Reruzire/Backup/Completo",
        ("Modificações", "Ativo"): "1", ("Modificações", "Tipo"): "Diferencial", ("Modificações", "Horario"): "1200"},
    "Reruzire/Agente de Comunicação com o Solvena Atendimento/Agente_comunicacao.ini": {
        ("", "Modo"): "Automático", ("", "IniciarComWindows"): "1", ("", "ComoServico"): "1",
        ("", "Pasta"): "C:\\Reruzire\\Agente de Comunicação com o Solvena Atendimento"},
    "Reruzire/Agente de Execução do Assistente Virtual/AgenteExecucaoAssistenteVirtual.ini": {
        ("", "Ambiente"): "Produção", ("", "Servico"): "Iniciado", ("", "ConexaoTestada"): "1"},
}
BANCO = "C:\\Reruzire\\Dados\\contabil.db"
ETAPA_BANCO = "Baixar arquivo de Banco de Dados"
RECUSA = ("Não foi possível baixar/descompactar o arquivo do Banco de Dados. O diretório C:\\Reruzire\\Dados "
          "já existe e não está vazio. Por favor, avalie seu conteúdo.")


def ler(caminho):
    if not os.path.isfile(caminho):
        return None
    return open(caminho, encoding="utf-8", errors="replace").read().replace("\r\n", "\n")


def mensagens(log):
    r = []
    for linha in (log or "").removesuffix("\n").split("\n"):
        if len(linha) > 19 and linha[4] == "-" and linha[10] == "T":
            r.append(linha.partition(" ")[2])
        elif r:
            r[-1] += "\n" + linha
    return r


def ler_registro(caminho):
    """A `reg export` file: {(key, name) in lower case: value}, a string as text, a dword as int."""
    if not os.path.isfile(caminho):
        return None
    dados = open(caminho, "rb").read()
    texto = dados.decode("utf-16") if dados[:2] in (b"\xff\xfe", b"\xfe\xff") else dados.decode("utf-8", "replace")
    desfazer = lambda t: re.sub(r"\\(.)", lambda m: {"n": "\n", "r": "\r", "0": "\0"}.get(m[1], m[1]), t)
    valores, chave = {}, None
    for linha in texto.replace("\r\n", "\n").split("\n"):
        if linha.startswith("[") and linha.endswith("]"):
            chave = linha[1:-1].lower()
            continue
        m = re.fullmatch(r'"((?:[^"\\]|\\.)*)"=(.*)', linha)
        if not m or chave is None:
            continue
        nome, valor = desfazer(m[1]).lower(), m[2]
        if len(valor) >= 2 and valor[0] == valor[-1] == '"':
            valores[(chave, nome)] = desfazer(valor[1:-1])
        elif valor.startswith("dword:"):
            valores[(chave, nome)] = int(valor[len("dword:"):], 16)
        else:
            valores[(chave, nome)] = valor  # another type, kept as written: never what is wanted
    return valores


def ler_ini(caminho):
    """{(section, key): value}; lines before the first [section] belong to section ""."""
    texto = ler(caminho)
    if texto is None:
        return None
    valores, secao = {}, ""
    for linha in texto.split("\n"):
        linha = linha.strip()
        if linha.startswith("[") and linha.endswith("]"):
            secao = linha[1:-1]
        elif "=" in linha:
            chave, _, valor = linha.partition("=")
            valores[(secao, chave.strip())] = valor.strip()
    return valores


def digitado(registro):
    """Each run of consecutive keystrokes of plain characters, joined."""
    trechos, atual = [], ""
    for linha in registro.split("\n"):
        if linha.startswith("tecla ") and len(linha) > len("tecla ") and not linha[6:].startswith("{") \
                and "+" not in linha[6:-1]:
            atual += linha[6:]
        else:
            if atual:
                trechos.append(atual)
            atual = ""
    if atual:
        trechos.append(atual)
    return trechos


def servidor(pasta, registro_compart, processos, drive_c, registro_windows):
    problemas = []
    compart = ler(registro_compart)
    if compart is None:
        problemas.append("compartilhamentos.txt ausente: nenhum compartilhamento foi feito")
        compart = ""
    linhas = [l.split("\t") for l in compart.split("\n") if l]
    adicoes = [l for l in linhas if l[0] == "NetShareAdd"]
    seguranca = [l for l in linhas if l[0] == "NetShareSetInfo"]
    # NetShareAdd name type remark permissions max-uses path password
    if len(adicoes) != 1 or len(adicoes[0]) != 8:
        problemas.append("esperada uma chamada NetShareAdd, há %d" % len(adicoes))
    else:
        _, nome, tipo, _, _, _, caminho, senha = adicoes[0]
        if nome != "Atualiza":
            problemas.append("compartilhamento com o nome %r, não 'Atualiza'" % nome)
        if tipo != "0":
            problemas.append("compartilhamento do tipo %s, não de disco (0)" % tipo)
        if caminho.lower() != "c:\\reruzire\\atualiza":
            problemas.append("compartilhamento de %r, não de C:\\Reruzire\\Atualiza" % caminho)
        if senha != "-":
            problemas.append("compartilhamento com senha")
    if [l[1:] for l in seguranca] != [["Atualiza", "1501", "D:(A;;GA;;;WD)"]]:
        problemas.append("permissões do compartilhamento: %r, não Todos com controle total (D:(A;;GA;;;WD))"
                         % ["\t".join(l[1:]) for l in seguranca])

    registro = ler(os.path.join(pasta, "produto.txt"))
    if registro is None:
        problemas.append("produto.txt ausente")
        registro = ""
    if BANCO not in digitado(registro):
        problemas.append("o caminho do banco %s não foi digitado tecla a tecla no produto" % BANCO)
    iniciados = {l[len("processo "):-len(" iniciado")].lower() for l in registro.split("\n")
                 if l.startswith("processo ") and l.endswith(" iniciado")}
    rodando = {l.strip().lower() for l in (ler(processos) or "").split("\n") if l.strip()}
    for p in PROCESSOS:
        if p.lower() not in iniciados:
            problemas.append("%s não foi iniciado pelo produto" % p)
        if p.lower() not in rodando:
            problemas.append("%s não ficou em execução no prefixo do Wine" % p)

    # The share's path that the run worked out, from its log; the product's update setting must
    # hold that one.
    caminho = next((m.split("\n", 1)[1].strip() for m in mensagens(ler(os.path.join(pasta, "Trevalo.LOG")))
                    if m.startswith("O caminho da pasta Atualiza na rede é:\n")), None)
    if caminho is None:
        problemas.append("o log não diz o caminho da pasta Atualiza na rede")
    valores = ler_registro(registro_windows)
    if valores is None:
        problemas.append("%s ausente: o registro do produto não foi exportado" % registro_windows)
        valores = {}
    for chave, nome, esperado in [(SERVIDOR, "BancoDeDados", BANCO), (SERVIDOR, "Parametros", "-ti0"),
                                  (FOLHA, "AtualizacaoPelaRede", 1), (FOLHA, "LocalDaAtualizacao", caminho)]:
        if esperado is None:
            continue
        achado = valores.get((chave.lower(), nome.lower()))
        if achado != esperado:
            problemas.append("registro %s\\%s: %r, não %r" % (chave, nome, achado, esperado))

    for relativo, esperados in INIS.items():
        ini = ler_ini(os.path.join(drive_c, *relativo.split("/")))
        if ini is None:
            problemas.append("C:/%s ausente" % relativo)
            continue
        for (secao, chave), esperado in esperados.items():
            if ini.get((secao, chave)) != esperado:
                problemas.append("C:/%s: %s%s=%r, não %r" % (relativo, "[%s] " % secao if secao else "", chave,
                                                            ini.get((secao, chave)), esperado))
    return problemas


def manter(pasta, registro_compart, rc, linhas_antes):
    problemas = []
    if rc != 3:
        problemas.append("a segunda execução terminou com %d, não 3" % rc)
    msgs = mensagens(ler(os.path.join(pasta, "Trevalo.LOG")))
    etapas = [m[len("INICIO_ETAPA: "):] for m in msgs if m.startswith("INICIO_ETAPA: ")]
    if etapas != [ETAPA_BANCO]:
        problemas.append("etapas iniciadas: %r, não só a do banco" % etapas)
    if RECUSA not in msgs:
        problemas.append("a segunda execução não recusou a pasta de dados")
    resultado = (ler(os.path.join(pasta, "Trevalo-resultado.txt")) or "").strip()
    if resultado != "Execução finalizada com falha: Falha durante: " + ETAPA_BANCO:
        problemas.append("resultado: %r" % resultado)
    registro = ler(os.path.join(pasta, "produto.txt")) or ""
    abertas = [l for l in registro.split("\n") if l.startswith("aberta ")]
    if abertas:
        problemas.append("programas do produto abertos: %r" % abertas)
    compart = ler(registro_compart) or ""
    if len([l for l in compart.split("\n") if l]) != linhas_antes:
        problemas.append("a segunda execução chamou o compartilhamento")
    return problemas


if __name__ == "__main__":
    a = sys.argv[1:]
    if len(a) == 6 and a[0] == "servidor":
        problemas = servidor(a[1], a[2], a[3], a[4], a[5])
    elif len(a) == 5 and a[0] == "manter":
        problemas = manter(a[1], a[2], int(a[3]), int(a[4]))
    else:
        print(__doc__.split("\n\n")[-1], file=sys.stderr)
        sys.exit(64)
    for p in problemas:
        print("verificação: " + p, file=sys.stderr)
    sys.exit(1 if problemas else 0)
