#!/usr/bin/python3
"""scripts/vendor/check-windows-run.py, the check of what a whole run of Trevalo.exe under Wine
left besides its run log, on records written here in the stand-ins' formats: a complete server run
passes; a share of another folder or with other permissions, a database path not typed, a tool not
started or not left running in the prefix fail it; a second run passes only when it stopped at the
database step and did nothing else."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "vendor",
                     "check-windows-run.py")
FERRAMENTAS = ["ServicoGerenciadorAtualizacao.exe", "ServicoAgendador.exe", "Agente_comunicacao.exe",
               "AgenteExecucaoAssistenteVirtual.exe"]
ADD = "NetShareAdd\tAtualiza\t0\tAtualizações\t0\t-1\tC:\\Reruzire\\Atualiza\t-"
SET = "NetShareSetInfo\tAtualiza\t1501\tD:(A;;GA;;;WD)"


def teclas(texto):
    return ["tecla " + c for c in texto]


PRODUTO = (["aberta Servidor Solvena - Configuração", "clique Servidor Solvena - Configuração: Button12 Localizar...",
            "aberta Localizar arquivo"] + teclas("C:\\Reruzire\\Dados\\contabil.db")
           + ["clique Localizar arquivo: Button2 Abrir", "processo dbsrv17.exe iniciado", "tecla {TAB}", "tecla shift+a"]
           + ["processo %s iniciado" % p for p in FERRAMENTAS])
PROCESSOS = ["explorer.exe", "services.exe", "dbsrv17.exe"] + [p.lower() for p in FERRAMENTAS]


class CheckWindowsRun(unittest.TestCase):
    def servidor(self, compartilhamentos=(ADD, SET), produto=PRODUTO, processos=PROCESSOS):
        with tempfile.TemporaryDirectory() as pasta:
            for nome, linhas in (("compartilhamentos.txt", compartilhamentos), ("produto.txt", produto)):
                if linhas is not None:
                    with open(os.path.join(pasta, nome), "w", encoding="utf-8", newline="") as f:
                        f.write("".join(l + "\r\n" for l in linhas))
            lista = os.path.join(pasta, "processos.txt")
            with open(lista, "w", encoding="utf-8") as f:
                f.write("".join(p + "\n" for p in processos))
            r = subprocess.run([sys.executable, CHECK, "servidor", pasta, os.path.join(pasta, "compartilhamentos.txt"), lista], capture_output=True, text=True)
            return r.returncode, r.stderr

    def manter(self, rc=3, etapas=("Baixar arquivo de Banco de Dados",), recusa=True,
               resultado="Execução finalizada com falha: Falha durante: Baixar arquivo de Banco de Dados",
               produto=(), compartilhamentos=(ADD, SET), antes=2):
        with tempfile.TemporaryDirectory() as pasta:
            msgs = ["INICIO_ETAPA: " + e for e in etapas]
            if recusa:
                msgs.append("Não foi possível baixar/descompactar o arquivo do Banco de Dados. O diretório "
                            "C:\\Reruzire\\Dados já existe e não está vazio. Por favor, avalie seu conteúdo.")
            with open(os.path.join(pasta, "Trevalo.LOG"), "w", encoding="utf-8", newline="") as f:
                f.write("".join("2026-12-16T10:00:%02d %s\r\n" % (i, m) for i, m in enumerate(msgs)))
            with open(os.path.join(pasta, "Trevalo-resultado.txt"), "w", encoding="utf-8") as f:
                f.write(resultado + "\n")
            with open(os.path.join(pasta, "produto.txt"), "w", encoding="utf-8") as f:
                f.write("".join(l + "\n" for l in produto))
            with open(os.path.join(pasta, "compartilhamentos.txt"), "w", encoding="utf-8") as f:
                f.write("".join(l + "\n" for l in compartilhamentos))
            r = subprocess.run([sys.executable, CHECK, "manter", pasta, os.path.join(pasta, "compartilhamentos.txt"), str(rc),
                                str(antes)], capture_output=True,
                               text=True)
            return r.returncode, r.stderr

    def test_a_complete_server_run_passes(self):
        rc, erro = self.servidor()
        self.assertEqual(rc, 0, erro)

    def test_a_server_run_that_left_less_fails(self):
        sem = lambda lista, item: [l for l in lista if l != item]
        casos = [
            ("no share at all", {"compartilhamentos": None}, "compartilhamentos.txt ausente"),
            ("share of another folder", {"compartilhamentos": (ADD.replace("Reruzire\\Atualiza", "Reruzire"), SET)},
             "não de C:\\Reruzire\\Atualiza"),
            ("share with a password", {"compartilhamentos": (ADD[:-1] + "*", SET)}, "com senha"),
            ("permissions never set", {"compartilhamentos": (ADD,)}, "permissões"),
            ("read-only for Everyone", {"compartilhamentos": (ADD, SET.replace("GA", "GR"))}, "permissões"),
            ("full control for another", {"compartilhamentos": (ADD, SET.replace("WD", "BA"))}, "permissões"),
            ("path pasted, not typed", {"produto": [l for l in PRODUTO if not l.startswith("tecla ")]},
             "digitado tecla a tecla"),
            ("path typed wrong", {"produto": [l.replace("tecla d", "tecla D") for l in PRODUTO]}, "digitado"),
            ("a tool never started", {"produto": sem(PRODUTO, "processo ServicoAgendador.exe iniciado")},
             "ServicoAgendador.exe não foi iniciado"),
            ("a tool not left running", {"processos": sem(PROCESSOS, "agente_comunicacao.exe")},
             "Agente_comunicacao.exe não ficou em execução"),
        ]
        for nome, args, motivo in casos:
            with self.subTest(nome):
                rc, erro = self.servidor(**args)
                self.assertEqual(rc, 1, erro)
                self.assertIn(motivo, erro)

    def test_a_second_run_passes_only_when_it_stopped_at_the_database(self):
        rc, erro = self.manter()
        self.assertEqual(rc, 0, erro)
        for nome, args, motivo in [
            ("it succeeded", {"rc": 0}, "terminou com 0"),
            ("it went on to the next step",
             {"etapas": ("Baixar arquivo de Banco de Dados", "Baixar arquivos de Instalação e Atualização")}, "etapas"),
            ("it failed for another reason", {"recusa": False}, "não recusou"),
            ("another result line", {"resultado": "Execução finalizada com falha: Falha durante: Instalar Servidor"},
             "resultado"),
            ("a program of the product opened", {"produto": ["aberta Instalação - Solvena"]}, "abertos"),
            ("it made the share again", {"compartilhamentos": (ADD, SET, ADD)}, "compartilhamento"),
        ]:
            with self.subTest(nome):
                rc, erro = self.manter(**args)
                self.assertEqual(rc, 1, erro)
                self.assertIn(motivo, erro)


if __name__ == "__main__":
    unittest.main(verbosity=2)
