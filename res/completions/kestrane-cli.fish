# fish completion for kestrane-cli: its options, the values of --css and --follow, HTML files for the pages and the
# output, and folders for --root. Every option of kestrane-cli --help is named below (a test holds them to it).

function __kestrane_cli_html_files
    set -l token (commandline -ct)
    for name in $token*
        if test -d $name
            echo $name/
        else if string match -qir '\.(x|s)?html?$' -- $name
            echo $name
        end
    end
end

complete -c kestrane-cli -f
complete -c kestrane-cli -s h -l help -d 'Print the options and exit'
complete -c kestrane-cli -l version -d 'Print the version and exit'
complete -c kestrane-cli -s o -l output -x -a '(__kestrane_cli_html_files)' -d 'The merged HTML file to write'
complete -c kestrane-cli -l toc -x -a '(__kestrane_cli_html_files)' -d 'Merge the pages this contents page links'
complete -c kestrane-cli -l css -x -a 'internal\t"Copied into the merged head" external\t"One CSS file beside the merged file"' -d 'Where the style sheets go'
complete -c kestrane-cli -l resolve-links -d 'Links between pages jump inside the merged file'
complete -c kestrane-cli -l follow -x -a 'next\t"Along the Next chain" (seq 9 | string replace -r \$ \t"levels of links deep")' -d 'With --toc: merge the pages found from the contents page'
complete -c kestrane-cli -l page-breaks -d 'Start each merged page on a new printed page'
complete -c kestrane-cli -l embed -d 'Put images, style sheets and fonts into the merged file'
complete -c kestrane-cli -l keep-chrome -d "Keep the site's bars, sidebars and footers on every page"
complete -c kestrane-cli -l remove -x -d 'Take the elements the selector names out of every page'
complete -c kestrane-cli -l root -x -a '(__fish_complete_directories)' -d "The manual's folder"
complete -c kestrane-cli -l files-from -r -F -d 'Merge the files this list names, one a line'
complete -c kestrane-cli -l include -x -d 'Take only the pages whose path matches the glob'
complete -c kestrane-cli -l exclude -x -d 'Leave out the pages whose path matches the glob'
complete -c kestrane-cli -l json -r -F -d 'Write what the run did as JSON to this file'
complete -c kestrane-cli -l strict -d 'Exit with 1 when a file or link was left as it is'
complete -c kestrane-cli -l threads -x -a '1 2 4 8 16' -d 'Threads that load pages ahead (1 to 256)'
complete -c kestrane-cli -s q -l quiet -d 'No progress bar and no summary'
complete -c kestrane-cli -s v -l verbose -d 'List every file that was not merged as it is'
complete -c kestrane-cli -n 'not string match -q -- "-*" (commandline -ct)' -a '(__kestrane_cli_html_files)'
